/*
 * Builds trend and dashboard widgets filled with fixed sample data by calling the tracker's
 * replyFinished() with replies made in memory. Two constant samples, one per platform, supply the
 * numbers; small builders turn a sample into the body each platform would send. trend() and
 * dashboard() set up and show a widget, let pending events run so that it has its real size, then
 * let watchSample() start the watch and deliver the bodies in order. The remaining functions start
 * from those two or fill a dialog directly, and each hands its widget to the caller.
 */
#include "TrendScreens.h"

#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "accounts/SubAccount.h"
#include "records/DashboardWindow.h"
#include "records/RankingWidget.h"
#include "shell/core/OpenDashboards.h"
#include "shell/messages/ToastWidget.h"
#include "trend/AutoBetWindow.h"
#include "trend/AutoBuyer.h"
#include "trend/BacktestWindow.h"
#include "trend/BetWidget.h"
#include "trend/PurchaseChain.h"
#include "trend/Purchaser.h"
#include "trend/TrendProtocol.h"
#include "trend/TrendTracker.h"
#include "trend/watch/NeteaseWatchSource.h"
#include "trend/watch/YygWatchSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkReply>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace TrendScreens {
namespace {

// A finished reply holding a sample body, handed to the tracker as if its manager had
// delivered it: the screens never go on the network.
class SampleReply : public QNetworkReply
{
public:
    // The setters used here are protected in QNetworkReply, which is why a subclass is needed. The
    // request travels with the body, so a receiver can look up what is being answered.
    SampleReply(const QNetworkRequest &request, const QByteArray &body) : m_body(body)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        // A device that is not open gives no data to read(). Unbuffered keeps QIODevice from
        // reading ahead, so m_read follows what the reader really took.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // This only makes isFinished() true; finished() is not emitted, which is why deliver()
        // calls the tracker itself.
        setFinished(true);
    }

    void abort() override {}
    bool isSequential() const override { return true; }
    // The unread rest of the body plus whatever the base class holds back: a body of 100 bytes
    // with 40 read reports 60.
    qint64 bytesAvailable() const override
    {
        return m_body.size() - m_read + QNetworkReply::bytesAvailable();
    }

protected:
    // Copies the next piece and moves m_read on. A body of 10 bytes read 4 at a time gives 4, 4, 2
    // and then -1, which tells QIODevice that a sequential device has no more to come; 0 would
    // mean only that nothing is there yet.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_body.size()) - m_read);
        if (n <= 0)
            return -1;
        memcpy(data, m_body.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

// One goods item in the state to be pictured. sold must lie within 0 to total, as the remaining
// shares are total - sold.
struct Sample
{
    int type;
    QString goodsId;
    QString goodsName;
    int period; // on sale now
    int total;  // shares of a period
    int sold;
    // Must be one of the values the period combo offers (10, 20 or 30), because watchSample()
    // selects the entry by this number.
    int periods; // listed on the chart
    // When true, the newest chart entry has no result yet: its code, position and count are 0 and
    // its winner is empty.
    bool newestDrawing;
};

const Sample kNetease = {PlatformType::Netease,
                         QStringLiteral("1456"),
                         QStringLiteral("Apple iPhone 7 128G 玫瑰金"),
                         310245687,
                         5288,
                         3557,
                         20,
                         false};
const Sample kYyg = {PlatformType::Yyg,
                     QStringLiteral("23105"),
                     QStringLiteral("小米手环2 智能运动手环"),
                     2751,
                     199,
                     123,
                     20,
                     true};

// Chosen by period number modulo the size of the list, so neighbouring periods show different
// winners.
const QStringList kWinners = {
    QStringLiteral("夏日微风"),  QStringLiteral("一元中大奖"), QStringLiteral("老王在此"),
    QStringLiteral("lucky_888"), QStringLiteral("小鹿乱撞"),   QStringLiteral("夺宝达人"),
    QStringLiteral("北京的雪"),  QStringLiteral("Coco酱"),     QStringLiteral("随缘就好"),
    QStringLiteral("晴天小猪"),  QStringLiteral("天天向上"),
};

// Winning positions spread over the whole range, the same on every run.
int luckyPos(int k, int total)
{
    // The product wraps at 32 bits, which is well defined for unsigned numbers. The remainder is 0
    // to total - 1, so the result is 1 to total; total must not be 0. For k = 1 and total = 10 the
    // wrapped product is 1013904226, its remainder 6 and the position 7.
    return int((quint32(k + 1) * 2654435761u) % quint32(total)) + 1;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Lists the periods before the one on sale, counting down. With 2751 on sale and newestDrawing
// set, the first entry is 2750 without a result and the next is 2749 with one.
QByteArray chartBody(const Sample &s)
{
    QJsonArray lists; // newest first
    for (int i = 0; i < s.periods; ++i) {
        const int period = s.period - 1 - i;
        const bool drawing = s.newestDrawing && i == 0;
        const int pos = drawing ? 0 : luckyPos(period, s.total);
        const QString winner = drawing ? QString() : kWinners.at(period % kWinners.size());
        // Evaluated from left to right, giving 1 to 40: period 2749 makes 749 * 7 = 5243,
        // remainder 3, so 4 shares.
        const int count = drawing ? 0 : 1 + (period % 1000) * 7 % 40;
        QJsonObject item;
        // Both branches carry the same values under the platform's own keys; only the second adds
        // the period's total.
        if (s.type == PlatformType::Netease) {
            item = {{QStringLiteral("luckycode"), drawing ? 0 : 10000000 + pos},
                    {QStringLiteral("period"), period},
                    {QStringLiteral("luckyPos"), pos},
                    {QStringLiteral("cost"), count},
                    {QStringLiteral("nickname"), winner}};
        } else {
            item = {{QStringLiteral("codeRNO"), drawing ? 0 : 10000000 + pos},
                    {QStringLiteral("codePeriod"), period},
                    {QStringLiteral("luckyPos"), pos},
                    {QStringLiteral("buyNum"), count},
                    {QStringLiteral("userName"), winner},
                    {QStringLiteral("codePrice"), s.total}};
        }
        lists.append(item);
    }
    return json({{QStringLiteral("Status"), 0}, {QStringLiteral("Lists"), lists}});
}

// Each arg() fills every place of the lowest marker left, so the name and the total land in both
// the markup and the script. The order of the calls must follow the marker numbers, and the name
// must hold no marker such as %2. For kNetease the remaining count is 5288 - 3557 = 1731.
QByteArray neteaseDetailPage(const Sample &s)
{
    const QString page =
        QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head><body>\n"
                       "<div class=\"m-detail-main\">\n"
                       "<div class=\"m-detail-main-one-price\">总需人次%2</div>\n"
                       "<div class=\"m-detail-main-one-remain\">剩余人次%3</div>\n"
                       "</div>\n<script>\nvar duobao = {\n    period : %4,\n"
                       "    gname : '%1',\n    totalTimes : %2,\n    status : 1\n};\n"
                       "</script>\n</body></html>\n")
            .arg(s.goodsName)
            .arg(s.total)
            .arg(s.total - s.sold)
            .arg(s.period);
    return page.toUtf8();
}

QByteArray yygWatchBody(const Sample &s)
{
    const QJsonObject first = {{QStringLiteral("codePeriod"), QString::number(s.period)},
                               {QStringLiteral("codeQuantity"), s.total},
                               {QStringLiteral("codeSales"), s.sold},
                               {QStringLiteral("codeID"), 9876543}};
    // The closing semicolon makes the body more than bare JSON, so its reader has to cope with
    // that ending.
    return json({{QStringLiteral("listItems"), QJsonArray{first}}}) + ";";
}

// A direct call, so the replies are handled in the order they are delivered, without a turn of the
// event loop between them.
void deliver(TrendTracker *tracker, const QNetworkRequest &request, const QByteArray &body)
{
    tracker->replyFinished(new SampleReply(request, body));
}

// Starts watching the sample goods and answers one tick's requests with the sample.
void watchSample(BetWidget *trend, const Sample &s)
{
    TrendTracker *tracker = trend->tracker();
    // Whatever the set-up sent goes nowhere: fresh managers, the old ones dropped.
    tracker->resetNetwork();
    // Goes through the line edit, whose textChanged signal passes the id on to the tracker.
    trend->setGoodsID(s.goodsId);
    trend->periodCombo()->setCurrentIndex(trend->periodCombo()->findData(s.periods));
    // toggleWatch() rather than onWatch(), which would also send a request for the goods name;
    // that answer is delivered below.
    trend->toggleWatch();
    // With the timer stopped, no later tick can send requests or start a purchase by rule while
    // the window is pictured.
    tracker->timer()->stop();

    deliver(tracker, TrendProtocol::goodsNameRequest(s.goodsId, s.periods),
            json({{QStringLiteral("Lists"),
                   QJsonArray{QJsonObject{{QStringLiteral("goodsSName"), s.goodsName}}}}}));
    if (s.type == PlatformType::Netease) {
        deliver(tracker, NeteaseWatch::watchRequest(s.goodsId), neteaseDetailPage(s));
        // Empty and zero arguments are enough here, since the request is only attached to the
        // reply and never sent.
        deliver(
            tracker, NeteaseWatch::moneyRequest(QStringLiteral("0"), QString(), 0),
            json({{QStringLiteral("code"), 0},
                  {QStringLiteral("result"), QJsonObject{{QStringLiteral("coinbalance"), 1288}}}}));
        deliver(tracker, NeteaseWatch::redPacketRequest(QString(), 0),
                json({{QStringLiteral("code"), 0},
                      {QStringLiteral("result"),
                       QJsonObject{{QStringLiteral("cntDetail"),
                                    QJsonObject{{QStringLiteral("8"), 3}}}}}}));
    } else {
        deliver(tracker, YygWatch::watchRequest(s.goodsId, QStringLiteral("0")), yygWatchBody(s));
        deliver(tracker, YygWatch::memberRequest(),
                QStringLiteral("<html><body><ul><li>余额 <span class=\"orange\">￥356.50</span>"
                               "</li><li>可用福分 <span class=\"orange\">1280</span></li></ul>"
                               "</body></html>")
                    .toUtf8());
    }
    deliver(
        tracker,
        TrendProtocol::chartRequest(Platform(s.type), s.goodsId, s.periods, QStringLiteral("0")),
        chartBody(s));
    trend->progressCheck()->setChecked(true);
    // A twentieth of the shares, rounded down: 264 of 5288, or 9 of 199. With 123 sold, the guide
    // band then runs from 123 to 132.
    trend->quantitySpin()->setValue(s.total / 20);
    trend->guideCheck()->setChecked(true);
    // The bands follow the quantity at the next watch reply.
    if (s.type == PlatformType::Netease)
        deliver(tracker, NeteaseWatch::watchRequest(s.goodsId), neteaseDetailPage(s));
    else
        deliver(tracker, YygWatch::watchRequest(s.goodsId, QStringLiteral("0")), yygWatchBody(s));
}

// The cookie store is set before the type, the order BetWidget::setup() keeps too. Showing the
// widget and processing events comes before watchSample(), because toggleWatch() sizes the
// progress bar from the height the chart view has by then.
QWidget *trend(const Sample &s)
{
    auto *trend = new BetWidget;
    trend->setUserID(0);
    trend->setCookieStore(QSharedPointer<NetworkCookie>::create());
    trend->setType(s.type);
    trend->setAccountInfo(QStringLiteral("sample"), QStringLiteral("样例小号"));
    trend->resize(986, 634);
    trend->show();
    QApplication::processEvents();
    watchSample(trend, s);
    return trend;
}

// The same sequence as trend(), but for the trend tab inside a whole dashboard, whose account
// record is made up here.
QWidget *dashboard(const Sample &s, const QString &account, const QString &nickname, int uid)
{
    SubAccount record;
    record.uid = uid;
    record.nickname = nickname;
    record.account = account;
    record.type = s.type;
    record.avatarUrl = QStringLiteral("sample-avatar-%1").arg(uid);
    auto *window = new DashboardWindow;
    window->setToken(QStringLiteral("sample-token"));
    window->setupAccount(record, QSharedPointer<NetworkCookie>::create(), record.avatarUrl);
    window->show();
    QApplication::processEvents();
    watchSample(window->trendTab(), s);
    return window;
}

} // namespace

QWidget *neteaseTrend()
{
    return trend(kNetease);
}

QWidget *yygTrend()
{
    return trend(kYyg);
}

QWidget *neteaseDashboard()
{
    return dashboard(kNetease, QStringLiteral("qingfeng2016@163.com"),
                     QStringLiteral("清风徐来2016"), 93821771);
}

QWidget *yygDashboard()
{
    return dashboard(kYyg, QStringLiteral("15800001111"), QStringLiteral("云购小能手"), 1027734);
}

QWidget *yygDashboardRanking()
{
    // The ranking tab, built when chosen, in the dashboard's frame.
    auto *window = static_cast<DashboardWindow *>(yygDashboard());
    // The sample watch has already been delivered to the trend tab by now; only the visible tab
    // changes.
    window->tabWidget()->setCurrentWidget(window->rankingTab());
    return window;
}

// Neither shown nor given sample replies here, unlike the other dashboards. The key is asked for
// with the platform type less one.
QWidget *anonymousDashboard()
{
    auto *window = new DashboardWindow;
    window->setupAnonymous(kNetease.type, anonymousDashboardKey(kNetease.type - 1));
    return window;
}

QWidget *autoBetWindow()
{
    auto *window = new AutoBetWindow;
    // The trend window it edits goes with the dialog.
    auto *trend = new BetWidget(window);
    trend->hide();
    // A reference to the buyer's own rules, so the assignments take effect in place. They must
    // come before setBetWidget(), which copies the rules into the rows. The values are enabled,
    // low, high, quantity, fired and periods left.
    AutoBetRules &rules = trend->autoBetRules();
    rules[0] = {true, 0, 50, 20, false, 3};
    rules[2] = {true, 180, 199, 5, true, 1};
    // Limits with a fixed day, so the picture is the same every time.
    SpendingLimits limits;
    limits.dailyCapYuan = 200;
    limits.stopLossYuan = 500;
    limits.stopLossSince = QDate(2026, 12, 1);
    trend->autoBuyer()->setLimits(limits);
    window->setBetWidget(trend);
    // A daily cap set, as the limits show once a user has one.
    window->dailyCapSpin()->setValue(300);
    return window;
}

QWidget *backtestWindow()
{
    auto *window = new BacktestWindow;
    AutoBetRules rules;
    rules[0] = {true, 0, 50, 20, false, 3};
    rules[2] = {true, 180, 199, 5, false, 1};
    rules[3] = {true, 400, 450, 30, false, 2};
    // Thirty drawn periods of a 999-share goods and a 1999-share one, positions
    // from a fixed sequence so the picture is the same every time.
    QVector<Backtest::DrawnPeriod> periods;
    unsigned seed = 20161207;
    for (int i = 0; i < 30; ++i) {
        // Unsigned arithmetic wraps, so the sequence is the same on every platform with a 32-bit
        // int.
        seed = seed * 1103515245u + 12345u;
        // Every fourth period, i = 3, 7 and so on to 27, is the larger one: 7 of the 30.
        const int total = i % 4 == 3 ? 1999 : 999;
        // The shift leaves 24 bits, so the conversion to int cannot turn negative and the position
        // stays within 1 to total. Period numbers rise with i, giving unique periods with the
        // oldest first.
        periods.append({QString::number(301000100 + i), total, int(seed >> 8) % total + 1, 0});
    }
    window->setData(rules, periods);
    return window;
}

QWidget *yygPurchaseOutcome()
{
    QWidget *tab = trend(kYyg);
    auto *bet = static_cast<BetWidget *>(tab);
    // The outcome's toast as the purchase shows it, held on the tab for the picture.
    emit bet->purchaser()->notice(kUnknownOutcome);
    // The notice signal is connected to showToast(), which has made the toast as a child of the
    // tab by the time emit returns, so it is found here at once.
    for (ToastWidget *toast : bet->findChildren<ToastWidget *>()) {
        toast->fadeTimer()->stop();
        // Turns the toast from a window of its own into a plain child, so it is drawn as part of
        // the tab. Changing the flags hides a widget, hence the show() at the end.
        toast->setWindowFlags(Qt::Widget);
        toast->setParent(bet);
        // Centred in the tab's coordinates, which apply now that the toast is an embedded child.
        toast->move((bet->width() - toast->width()) / 2, (bet->height() - toast->height()) / 2);
        toast->show();
    }
    return tab;
}

QWidget *yygPurchaseLatency()
{
    auto *bet = static_cast<BetWidget *>(trend(kYyg));
    // A fixed moment in local time. The other two times lie 3 ms and 88 ms after it, so the
    // differences shown are the same on every run.
    const qint64 triggered = QDateTime(QDate(2026, 12, 16), QTime(9, 30)).toMSecsSinceEpoch();
    bet->showLatency({triggered, triggered + 3, triggered + 3 + 85});
    return bet;
}

} // namespace TrendScreens
