// The trend window shows what its tracker follows: platform looks, the chart,
// the bands, clicks on points, win toasts and the win sound.
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "shell/messages/ToastWidget.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/BetWidget.h"
#include "trend/LedgerRecorder.h"
#include "trend/LedgerStore.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include <memory>

namespace {

// Returns the texts of the toasts shown on the owner. pointClicks relies on newer toasts coming
// after older ones in this list.
QStringList toastTexts(const QWidget &owner)
{
    return WidgetTestKit::toastTexts(&owner);
}

// Period 21 has sold 400 of 1000 shares, so 600 remain. The numbers are sent as strings, and a
// semicolon follows the JSON object, so the body as a whole is not plain JSON.
const QByteArray kWatch = "{\"listItems\":[{\"codePeriod\":\"21\",\"codeQuantity\":\"1000\","
                          "\"codeSales\":\"400\",\"codeID\":\"9021\"}]};";
// Rows come newest first. Period 20 has no number and position 0, which the tests expect to be
// shown as still drawing. Period 19's userName is the one winToastAndSound uses as the account's
// nickname.
const QByteArray kDraws = "{\"Status\":0,\"Lists\":["
                          "{\"codeRNO\":0,\"codePeriod\":20,\"luckyPos\":0,\"buyNum\":0,"
                          "\"userName\":\"\",\"codePrice\":1000},"
                          "{\"codeRNO\":10000500,\"codePeriod\":19,\"luckyPos\":500,\"buyNum\":8,"
                          "\"userName\":\"锦鲤附体\",\"codePrice\":1000},"
                          "{\"codeRNO\":10000010,\"codePeriod\":18,\"luckyPos\":10,\"buyNum\":2,"
                          "\"userName\":\"someone\",\"codePrice\":1000}]}";

// The tests wait for a balance of 356 from this page: the tracker's figure leaves out the 0.50.
const QByteArray kMember = "<ul><li>余额 <span class=\"orange\">￥356.50</span></li>"
                           "<li>可用福分 <span class=\"orange\">300</span></li></ul>";

// A mouse press at the control's centre, sent to its top-level window as a person's is.
void pressAtCentre(QWidget *control)
{
    // Going through the window lets Qt pick the control under the point, so a disabled button
    // reacts as it would to a person. The window must already be shown, because windowHandle() is
    // null until the native window exists.
    QWidget *window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(window, control->rect().center()));
}

// Counts requests whose path matches exactly, so "/JPData" and "/JPData/API.ashx" are counted
// apart.
int requestsTo(const TestHttpServer &server, const QByteArray &path)
{
    int count = 0;
    for (const RecordedRequest &request : server.requests())
        count += request.path() == path ? 1 : 0;
    return count;
}

} // namespace

// Drives a real BetWidget against a local HTTP server with canned replies. Qt Test calls init()
// before and cleanup() after each test function and each data row, so a row starts with a new
// server and default routes. A test replaces routes first, then builds its widget with yygWidget()
// or buyingWidget(), acts on it, and waits for labels, toasts or recorded requests. The widgets
// are locals of the tests, so they are gone before cleanup() stops the server.
class TestBetWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void platformLooks_data();
    void platformLooks();
    void blankGoodsIdDoesNotWatch();
    void valueAxisLabelsDiffer_data();
    void valueAxisLabelsDiffer();
    void watchingFillsChartAndBands();
    void pointClicks();
    void winToastAndSound_data();
    void winToastAndSound();
    void closedWhilePurchaseRuns();
    void buyWaitsForNewGoodsWatchReply();
    void latencyLineAfterPurchase_data();
    void latencyLineAfterPurchase();

private:
    // Returns a shown widget for account 8801 that is not yet watching. The nickname decides
    // whether a drawn period counts as this account's win.
    std::unique_ptr<BetWidget> yygWidget(const QString &nickname);
    // Signed in with its balance read, watching goods 25001 until 购买 is enabled.
    std::unique_ptr<BetWidget> buyingWidget();

    // Replaced by init() for each run; the handlers and the hosts file refer to this instance
    // only.
    std::unique_ptr<TestHttpServer> m_server;
};

void TestBetWidget::init()
{
    TestSupport::cleanWorkingDirectory();
    QFile::remove(QStringLiteral("win.ini"));
    // winToastAndSound writes this file into the working directory, so it must not carry over into
    // the next run.
    QFile::remove(QStringLiteral("win.wav"));
    m_server.reset(new TestHttpServer);
    m_server->route("GET", "/JPData", ScriptedReply::ok(kWatch));
    // A member page without a balance is the default. Tests that need one route "/member/" to
    // kMember before they make the widget.
    m_server->route("GET", "/member/", ScriptedReply::ok("<html></html>"));
    m_server->route("GET", "/", [](const RecordedRequest &request) {
        // The goods name and the draw list share one path and are told apart by the start of the
        // query. Whatever is not a goodsList query gets the draws.
        if (request.query().startsWith("goodsList"))
            return ScriptedReply::json("{\"Lists\":[{\"goodsSName\":\"华为手机\"}]}");
        return ScriptedReply::json(kDraws);
    });
    const QString base = m_server->baseUrl();
    // All six roles point to the one server, so requestCount() covers them together and tests can
    // tell requests apart only by path and query. The address is known only once the server
    // exists, hence the order.
    TestSupport::writeHostsIni({{HostRole::YygWeixin, base},
                                {HostRole::YygMobileWeb, base},
                                {HostRole::YygWeb, base},
                                {HostRole::YygCart, base},
                                {HostRole::YygTrade, base},
                                {HostRole::VendorYygApi, base}});
}

void TestBetWidget::cleanup()
{
    m_server.reset();
}

std::unique_ptr<BetWidget> TestBetWidget::yygWidget(const QString &nickname)
{
    auto widget = std::make_unique<BetWidget>();
    widget->setUserID(8801);
    widget->setCookieStore(QSharedPointer<NetworkCookie>::create());
    widget->setType(PlatformType::Yyg);
    widget->setAccountInfo(QStringLiteral("15800002222"), nickname);
    widget->resize(998, 620);
    widget->show();
    return widget;
}

// Needs "/member/" routed to kMember beforehand, or the wait for the balance runs out. It returns
// null on a timeout because QVERIFY cannot be used in a function that returns a value; callers
// check the pointer instead.
std::unique_ptr<BetWidget> TestBetWidget::buyingWidget()
{
    auto widget = yygWidget(QStringLiteral("me"));
    // The window must be exposed before pressAtCentre() can send it a mouse press.
    if (!QTest::qWaitForWindowExposed(widget.get()) ||
        !TestSupport::waitFor([&] { return widget->tracker()->balance() == 356; }))
        return nullptr;
    widget->setGoodsID(QStringLiteral("25001"));
    pressAtCentre(widget->watchButton());
    if (!TestSupport::waitFor([&] { return widget->buyButton()->isEnabled(); }))
        return nullptr;
    return widget;
}

void TestBetWidget::platformLooks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QColor>("lineColour");
    // The intervals are in milliseconds, so the Yyg row expects more than three polls for each
    // Netease one.
    QTest::newRow("netease") << PlatformType::Netease << "使用红包" << 1000 << QColor(233, 39, 76);
    QTest::newRow("yyg") << PlatformType::Yyg << "使用福分" << 300 << QColor(252, 118, 56);
}

void TestBetWidget::platformLooks()
{
    QFETCH(int, type);
    QFETCH(QString, bonus);
    QFETCH(int, interval);
    QFETCH(QColor, lineColour);
    BetWidget widget;
    // The text before a platform is set differs from both rows' texts, which proves that setType()
    // made the change checked below.
    QCOMPARE(widget.bonusCheck()->text(), QStringLiteral("使用积分"));
    widget.setUserID(0);
    widget.setType(type);
    widget.setCookieStore(QSharedPointer<NetworkCookie>::create());
    QCOMPARE(widget.bonusCheck()->text(), bonus);
    // Even with the timer stopped.
    QVERIFY(!widget.tracker()->timer()->isActive());
    QCOMPARE(widget.tracker()->timer()->interval(), interval);
    QCOMPARE(widget.trendLine()->pen().color(), lineColour);
    QCOMPARE(widget.trendLine()->pen().width(), 3);
    QVERIFY(!widget.buyButton()->isEnabled());
    QVERIFY(widget.autoBetButton()->isEnabled());
    // No signed-in account: no balance query at set-up.
    QTest::qWait(50);
    // The server is new for each row, so a count of 0 speaks for this widget alone.
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(widget.balanceLabel()->text(), QString());
}

// The value axis is labelled in whole shares ("%i"): no two of its ticks may read the same,
// as six ticks over a total of 3 would ("0 0 1 1 2 3"), nor the empty axis before a reply.
void TestBetWidget::valueAxisLabelsDiffer_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("ticks");
    QTest::newRow("before any reply") << 0.0 << 2;
    QTest::newRow("1 share") << 1.0 << 2;
    QTest::newRow("3 shares") << 3.0 << 4;
    QTest::newRow("4 shares") << 4.0 << 5;
    QTest::newRow("5 shares") << 5.0 << 6;
    // Up to 5 shares there is one tick per whole number, so 4 shares give 0 to 4, five ticks.
    // Above that the count stays at six: 5288 is cut into steps of 1057.6, read as 0, 1057, 2115,
    // 3172, 4230 and 5288.
    QTest::newRow("5288 shares") << 5288.0 << 6;
}

void TestBetWidget::valueAxisLabelsDiffer()
{
    QFETCH(double, maximum);
    QFETCH(int, ticks);
    QCOMPARE(BetWidget::valueAxisTicks(maximum), ticks);
    // An empty axis runs from 0 to 1, so a maximum of 0 is checked with a top of 1.
    const double top = qMax(1.0, maximum);
    QSet<int> labels;
    // int() drops the fraction, as the whole-share labels do here. Multiplying before dividing
    // keeps small totals exact: for 3 shares and 4 ticks the values are 0, 1, 2 and 3.
    for (int i = 0; i < ticks; ++i)
        labels.insert(int(top * i / (ticks - 1)));
    // The set drops repeats, so two ticks with the same label would make it smaller than the tick
    // count.
    QCOMPARE(labels.size(), ticks);
}

void TestBetWidget::blankGoodsIdDoesNotWatch()
{
    BetWidget widget;
    widget.setUserID(0);
    widget.setType(PlatformType::Yyg);
    // Only spaces: the field is not empty, yet it must be treated as if it were.
    widget.goodsIdEdit()->setText(QStringLiteral("   "));
    widget.show();
    QVERIFY(WidgetTestKit::press(widget.watchButton()));
    QVERIFY(!widget.tracker()->timer()->isActive());
    QCOMPARE(widget.watchButton()->text(), QStringLiteral("监控"));
    QCOMPARE(toastTexts(widget), QStringList{QStringLiteral("请输入商品ID")});
    // Nothing watched: the empty axis reads 0 and 1, not 0 five times.
    QCOMPARE(widget.valueAxis()->tickCount(), 2);
}

void TestBetWidget::watchingFillsChartAndBands()
{
    auto widget = yygWidget(QStringLiteral("me"));
    // The quantity gives the guide band its height further down.
    widget->quantitySpin()->setValue(10);
    widget->setGoodsID(QStringLiteral("25001"));
    QVERIFY(WidgetTestKit::press(widget->watchButton()));
    // These states are checked without waiting, since they must follow from the press and not from
    // a server reply.
    QCOMPARE(widget->watchButton()->text(), QStringLiteral("停止"));
    QVERIFY(!widget->goodsIdEdit()->isEnabled());
    QVERIFY(!widget->goodsListButton()->isEnabled());
    QVERIFY(widget->progressBar()->isVisible());

    // The goods name, the draws and the sales come in separate replies whose order is not fixed,
    // so each is waited for on its own.
    QTRY_COMPARE(widget->goodsNameLabel()->text(), QStringLiteral("<a>华为手机</a>"));
    QTRY_COMPARE(widget->trendLine()->count(), 3);
    QTRY_COMPARE(widget->joinedLabel()->text(), QStringLiteral("<b>400</b>"));
    QCOMPARE(widget->remainingLabel()->text(), QStringLiteral("<b>600</b>"));
    QCOMPARE(widget->totalLabel()->text(), QStringLiteral("<b>1000</b>"));
    QCOMPARE(widget->periodLabel()->text(), QStringLiteral("<b>第(21期)云</b>"));
    // The member page holds no balance in this test, so 购买 must not depend on one having been
    // read.
    QVERIFY(widget->buyButton()->isEnabled());
    QCOMPARE(widget->progressBar()->maximum(), 1000);
    QCOMPARE(widget->progressBar()->value(), 400);
    // The chart runs from the oldest period to the newest, the reverse of the reply, with period
    // numbers padded to six digits. Index 2 is therefore period 20, still at position 0.
    QCOMPARE(widget->categoryAxis()->categories(),
             (QStringList{QStringLiteral("000018"), QStringLiteral("000019"),
                          QStringLiteral("000020")}));
    QCOMPARE(widget->valueAxis()->max(), 1000.0);
    QCOMPARE(widget->valueAxis()->tickCount(), 6);
    QCOMPARE(widget->trendLine()->at(2), QPointF(2, 0));
    QCOMPARE(widget->statusLabel()->text(), QStringLiteral("20期：正在开奖..."));
    // Each zone is a fifth of the total, here 200 shares. Position 10 falls in the first and 500
    // in the third; period 20 has no position yet and is not counted.
    QCOMPARE(widget->tracker()->chart().zones, (std::array<int, 5>{1, 0, 1, 0, 0}));

    // "辅助线" with 10 to buy over 400 sold: a band from 400 to 410 across the plot.
    QVERIFY(!widget->guideBand()->isVisible());
    widget->guideCheck()->setChecked(true);
    QVERIFY(widget->guideBand()->isVisible());
    // The bands run from x 0 to 1 whatever the number of periods, unlike the trend line, whose x
    // is the period's index.
    QCOMPARE(widget->guideBand()->lowerSeries()->pointsVector(),
             (QVector<QPointF>{{0, 400}, {1, 400}}));
    QCOMPARE(widget->guideBand()->upperSeries()->pointsVector(),
             (QVector<QPointF>{{0, 410}, {1, 410}}));
    widget->progressCheck()->setChecked(true);
    // The progress band ends at the 400 shares sold, where the guide band begins.
    QCOMPARE(widget->progressBand()->upperSeries()->pointsVector(),
             (QVector<QPointF>{{0, 400}, {1, 400}}));
    widget->guideCheck()->setChecked(false);
    QVERIFY(!widget->guideBand()->isVisible());

    // The zone table shows the counts while watching.
    const QImage watching = widget->grab().toImage();
    QVERIFY(WidgetTestKit::press(widget->watchButton()));
    QCOMPARE(widget->watchButton()->text(), QStringLiteral("监控"));
    QVERIFY(!widget->buyButton()->isEnabled());
    QVERIFY(widget->goodsIdEdit()->isEnabled());
    QVERIFY(widget->grab().toImage() != watching);
}

void TestBetWidget::pointClicks()
{
    auto widget = yygWidget(QStringLiteral("me"));
    widget->setGoodsID(QStringLiteral("25001"));
    widget->onWatch();
    QTRY_COMPARE(widget->trendLine()->count(), 3);
    // Watching may already have raised toasts, so only those after this count are compared.
    const int before = toastTexts(*widget).size();
    // A click counts for the nearest point: 2.2 is index 2, period 20, and 0.9 is index 1, period
    // 19. The x values 3.4 and -1 round to no index from 0 to 2 and must raise no toast.
    widget->onChartClick(QPointF(2.2, 0));
    widget->onChartClick(QPointF(0.9, 500));
    widget->onChartClick(QPointF(3.4, 0));
    widget->onChartClick(QPointF(-1, 0));
    const QStringList texts = toastTexts(*widget).mid(before);
    QCOMPARE(texts, (QStringList{QStringLiteral("第20期正在开奖"),
                                 QStringLiteral("第19期中奖者：锦鲤附体（购买8次）")}));
}

void TestBetWidget::winToastAndSound_data()
{
    QTest::addColumn<QString>("audioOn");
    QTest::addColumn<bool>("sounds");
    QTest::newRow("audio on") << "true" << true;
    QTest::newRow("audio off") << "false" << false;
}

void TestBetWidget::winToastAndSound()
{
    QFETCH(QString, audioOn);
    QFETCH(bool, sounds);
    {
        // The inner scope matters: QSettings writes the file when it is destroyed, which must
        // happen before the widget is made and reads the setting.
        QSettings config(QStringLiteral("config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("audioon"), audioOn);
    }
    QFile sound(QStringLiteral("win.wav"));
    QVERIFY(sound.open(QIODevice::WriteOnly));
    // These bytes are no real recording. The test checks only that the player was given a medium,
    // not that anything is heard.
    sound.write(QByteArray(64, '\0'));
    sound.close();

    auto widget = yygWidget(QStringLiteral("锦鲤附体"));
    QCOMPARE(widget->audioOn(), sounds);
    widget->setGoodsID(QStringLiteral("25001"));
    widget->onWatch();
    // The text includes the goods name, which arrives in a different reply from the draw that
    // names the winner.
    const QString expected = QStringLiteral("恭喜，您中了第19期 <a>华为手机</a>");
    QTRY_VERIFY(toastTexts(*widget).contains(expected));
    QCOMPARE(toastTexts(*widget).count(expected), 1);
    // The player is made for the first sound only.
    QCOMPARE(widget->player() != nullptr && !widget->player()->media().isNull(), sounds);
    // Many more ticks list the same period: no second notice.
    QTRY_VERIFY(m_server->requestCount() > 20);
    QCOMPARE(toastTexts(*widget).count(expected), 1);
}

void TestBetWidget::closedWhilePurchaseRuns()
{
    m_server->route("GET", "/member/", ScriptedReply::ok(kMember));
    // The purchase's first request never gets an answer, which holds it in progress while the
    // widget is destroyed.
    ScriptedReply hang;
    hang.hang = true;
    m_server->route("GET", "/payment.do", hang);
    auto widget = buyingWidget();
    QVERIFY(widget);
    pressAtCentre(widget->buyButton());
    QTRY_COMPARE(requestsTo(*m_server, "/payment.do"), 1);
    QVERIFY(widget->purchaser()->isBuying());

    // The dashboard closes with the purchase still waiting for its answer.
    QPointer<TrendTracker> tracker = widget->tracker();
    // A QPointer turns null when its object is deleted, so the two checks after reset() prove that
    // both go with the widget.
    QPointer<Purchaser> purchaser = widget->purchaser();
    widget.reset();
    QVERIFY(tracker.isNull());
    QVERIFY(purchaser.isNull());
    QTest::qWait(50); // nothing of the purchase goes on
    QCOMPARE(requestsTo(*m_server, "/payment.do"), 1);
    // The payment call comes after the pay page, so none may be sent once the widget is gone.
    QCOMPARE(requestsTo(*m_server, "/JPData/API.ashx"), 0);
}

void TestBetWidget::buyWaitsForNewGoodsWatchReply()
{
    m_server->route("GET", "/member/", ScriptedReply::ok(kMember));
    m_server->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    m_server->route("GET", "/JPData/API.ashx", ScriptedReply::ok("jQuery1({\"state\":0})"));
    // Goods 25002's page comes slowly; the balance answers at once.
    m_server->route("GET", "/JPData", [](const RecordedRequest &request) {
        // The trailing "&" makes the whole ID match, not just the start of a longer one.
        if (request.query().contains("goodsID=25001&"))
            return ScriptedReply::ok(kWatch);
        ScriptedReply slow =
            ScriptedReply::ok("{\"listItems\":[{\"codePeriod\":\"7\",\"codeQuantity\":\"300\","
                              "\"codeSales\":\"20\",\"codeID\":\"9507\"}]};");
        // The delay leaves time to check the button after the balance has arrived but before the
        // goods' page has.
        slow.delayMs = 1500;
        return slow;
    });
    auto widget = buyingWidget();
    QVERIFY(widget);
    // This press stops watching 25001, and 购买 must go off at once.
    pressAtCentre(widget->watchButton());
    QVERIFY(!widget->buyButton()->isEnabled());

    // Another goods: type it, 监控, and the balance replies before the goods' page.
    widget->goodsIdEdit()->clear();
    QTest::keyClicks(widget->goodsIdEdit(), QStringLiteral("25002"));
    // Forgets the earlier requests, so the "/member/" count below can only come from the second
    // watch.
    m_server->clearRequests();
    pressAtCentre(widget->watchButton());
    QCOMPARE(widget->watchButton()->text(), QStringLiteral("停止"));
    // At least one balance request was made and none is open, so the balance has been answered
    // while the goods' page is still on its way.
    QTRY_VERIFY(requestsTo(*m_server, "/member/") >= 1 && !widget->tracker()->balanceInFlight());
    QVERIFY(!widget->tracker()->display().buyEnabled);
    QVERIFY(!widget->buyButton()->isEnabled());
    pressAtCentre(widget->buyButton());
    QTest::qWait(50); // a press on the disabled button buys nothing
    QCOMPARE(requestsTo(*m_server, "/payment.do"), 0);

    // The new goods' page enables 购买, and a press buys the new goods' period.
    QTRY_VERIFY(widget->buyButton()->isEnabled());
    QCOMPARE(widget->tracker()->codeId(), QStringLiteral("9507"));
    pressAtCentre(widget->buyButton());
    QTRY_COMPARE(requestsTo(*m_server, "/payment.do"), 1);
    for (const RecordedRequest &request : m_server->requests()) {
        // "%7C" is the encoded "|". The cookie must carry 9507, the code ID of the new goods, and
        // not 9021 from the goods watched before.
        if (request.path() == "/payment.do")
            QVERIFY2(request.header("Cookie").contains("_CartDataSel=9507%7C1"),
                     request.header("Cookie").constData());
    }
    // Lets the purchase end before the widget is destroyed.
    QTRY_VERIFY(!widget->purchaser()->isBuying());
}

void TestBetWidget::latencyLineAfterPurchase_data()
{
    QTest::addColumn<QByteArray>("payAnswer");
    QTest::addColumn<int>("payDelayMs");
    // The line must appear for both outcomes. The delay differs by row and is the lower limit for
    // the measured time.
    QTest::newRow("bought") << QByteArray("jQuery1({\"state\":0})") << 400;
    QTest::newRow("refused") << QByteArray("jQuery1({\"state\":1})") << 250;
}

void TestBetWidget::latencyLineAfterPurchase()
{
    QFETCH(QByteArray, payAnswer);
    QFETCH(int, payDelayMs);
    m_server->route("GET", "/member/", ScriptedReply::ok(kMember));
    m_server->route("GET", "/payment.do", ScriptedReply::ok("<html>pay</html>"));
    // The payment's answer comes late: the first request's way to the outcome takes at least
    // that long.
    ScriptedReply late = ScriptedReply::ok(payAnswer);
    // The route is set before buyingWidget() runs, so the delay already applies to the first
    // purchase.
    late.delayMs = payDelayMs;
    m_server->route("GET", "/JPData/API.ashx", late);
    auto widget = buyingWidget();
    QVERIFY(widget);
    QTemporaryDir dir;
    // Locals are destroyed in reverse order: the recorder, then the store, then the directory with
    // its database file. The widget goes last, so the purchaser and tracker outlive the recorder
    // that was given them.
    LedgerStore store(dir.filePath(QStringLiteral("ledger.db")));
    LedgerRecorder recorder(&store, widget->purchaser(), widget->tracker());
    QCOMPARE(widget->latencyLabel()->text(), QString());

    QLabel *line = widget->latencyLabel();
    // Taken before the press and again after the line appears, so the two times bracket the whole
    // purchase.
    const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
    pressAtCentre(widget->buyButton());
    QTRY_VERIFY_WITH_TIMEOUT(!line->text().isEmpty(), 10000);
    const qint64 ended = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(!widget->purchaser()->isBuying());

    QCOMPARE(line->textFormat(), Qt::PlainText);
    // The anchors demand the whole line, and the two groups capture the milliseconds before and
    // after the first request.
    const QRegularExpressionMatch read =
        QRegularExpression(
            QStringLiteral("^耗时：触发→首个请求 (\\d+) ms，首个请求→结果 (\\d+) ms$"))
            .match(line->text());
    QVERIFY2(read.hasMatch(), qPrintable(line->text()));
    const qint64 toFirstRequest = read.captured(1).toLongLong();
    const qint64 toOutcome = read.captured(2).toLongLong();
    QVERIFY2(toOutcome >= payDelayMs, qPrintable(line->text()));
    // The two spans follow each other, so their sum must fit between press and end. With 30 ms to
    // the first request and 420 ms to the outcome, at least 450 ms must have passed.
    QVERIFY2(toFirstRequest + toOutcome <= ended - pressed, qPrintable(line->text()));
    // The ledger keeps the same times the line shows.
    const LedgerAttempt &attempt = recorder.current();
    // Both spans are differences between the attempt's stored times, so they must equal the
    // displayed figures exactly, with no tolerance.
    QCOMPARE(attempt.firstRequestMs - attempt.triggeredMs, toFirstRequest);
    QCOMPARE(attempt.outcomeMs - attempt.firstRequestMs, toOutcome);
    // Laid out again: the line is as wide as its text and lies inside the window.
    QVERIFY(line->isVisible());
    // The layout adapts to the new text only when events are handled, so the width is waited for.
    QTRY_VERIFY(line->width() >= line->sizeHint().width());
    QVERIFY(widget->rect().contains(QRect(line->mapTo(widget.get(), QPoint()), line->size())));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestBetWidget)
#include "tst_betwidget.moc"
