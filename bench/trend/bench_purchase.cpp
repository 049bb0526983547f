// How long a purchase takes against Mirasim on loopback: a full NetEase chain
// (cart to result page, twelve requests with the cashier redirect) and a full
// Yyg purchase (payment page and payment call), each bought by the trend
// window's Purchaser and, alternately in the same run, by a minimal HTTP
// client (cpp-httplib, keep-alive) sending the same requests, header lines included, in sequence.
// Medians of the rounds and their ratio (goal: at most 1.10). Then the
// reaction time of a "卡位" rule: from the arrival of the watch reply that puts
// the sold count in range to the cart request handed to the network.
//
//   bench_purchase [rounds=20] [reactions=10]
#include "accounts/AccountSession.h"
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/VendorService.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "trend/BetWidget.h"
#include "trend/PurchaseProtocol.h"
#include "trend/Purchaser.h"
#include "trend/TrendProtocol.h"
#include "trend/TrendTracker.h"

#include <httplib.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

QTextStream out(stdout);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

QJsonObject postForm(const QString &url, const QByteArray &form)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = manager.post(request, form);
    TestSupport::waitFor([reply] { return reply->isFinished(); }, 10000);
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return object;
}

QJsonArray listOf(const QJsonObject &reply)
{
    for (auto it = reply.begin(); it != reply.end(); ++it)
        if (it.value().isArray())
            return it.value().toArray();
    return {};
}

// The one-yuan goods with the most shares per period.
qint64 largestGoods(const MirasimProcess &sim, int type)
{
    qint64 best = 0, total = -1;
    for (const QJsonValue &value :
         listOf(sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)))) {
        const QJsonObject goods = value.toObject();
        if (goods.value(QStringLiteral("unit")).toInt(1) > 1)
            continue;
        if (goods.value(QStringLiteral("total")).toInt() > total) {
            total = goods.value(QStringLiteral("total")).toInt();
            best = qint64(goods.value(QStringLiteral("id")).toDouble());
        }
    }
    return best;
}

std::string cookieHeader(const QList<QNetworkCookie> &cookies)
{
    std::string header;
    for (const QNetworkCookie &cookie : cookies) {
        if (!header.empty())
            header += "; ";
        header += cookie.name().toStdString() + "=" + cookie.value().toStdString();
    }
    return header;
}

std::string now()
{
    return std::to_string(QDateTime::currentSecsSinceEpoch());
}

// The minimal client: the same requests in sequence, the same values read from the replies.
class MiniClient
{
public:
    MiniClient(const QString &base, const std::string &cookies)
        : m_client(QUrl(base).host().toStdString(), QUrl(base).port()), m_cookies(cookies)
    {
        m_client.set_keep_alive(true);
    }

    httplib::Result get(const std::string &target, const httplib::Headers &extra = {})
    {
        return m_client.Get(target.c_str(), headers(extra));
    }
    httplib::Result post(const std::string &path, const std::string &body,
                         const httplib::Headers &extra = {})
    {
        return m_client.Post(path.c_str(), headers(extra), body,
                             "application/x-www-form-urlencoded");
    }
    // A cookie the server set replaces the one of the same name, as a browser's would.
    void addCookie(const std::string &cookie)
    {
        const std::string name = cookie.substr(0, cookie.find('=') + 1);
        std::string kept;
        size_t from = 0;
        while (from < m_cookies.size()) {
            size_t end = m_cookies.find("; ", from);
            if (end == std::string::npos)
                end = m_cookies.size();
            const std::string pair = m_cookies.substr(from, end - from);
            if (pair.compare(0, name.size(), name) != 0)
                kept += (kept.empty() ? "" : "; ") + pair;
            from = end + 2;
        }
        m_cookies = kept + (kept.empty() ? "" : "; ") + cookie;
    }

private:
    // The same header lines as the Purchaser's requests: the request's own, the cookies, and
    // what Qt adds to every request (compressed replies are accepted and inflated, as Qt does).
    httplib::Headers headers(const httplib::Headers &extra) const
    {
        httplib::Headers all{{"Cookie", m_cookies},
                             {"Accept-Encoding", "gzip, deflate"},
                             {"Accept-Language", m_language},
                             {"Connection", "Keep-Alive"}};
        all.insert(extra.begin(), extra.end());
        if (all.find("User-Agent") == all.end())
            all.emplace("User-Agent", Http::kDesktopUserAgent.toStdString());
        return all;
    }

    httplib::Client m_client;
    std::string m_cookies;
    const std::string m_language =
        QLocale::system().uiLanguages().join(QStringLiteral(",")).toStdString() + ",*";
};

// The requests the chain builds (PurchaseProtocol), sent in sequence; the replies read the same
// way.
httplib::Result send(MiniClient &c, const PurchaseProtocol::Outgoing &out)
{
    const std::string target =
        out.request.url()
            .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded)
            .toStdString();
    httplib::Headers extra;
    for (const QByteArray &name : out.request.rawHeaderList())
        if (name.compare("Content-Type", Qt::CaseInsensitive) != 0)
            extra.emplace(name.toStdString(), out.request.rawHeader(name).toStdString());
    return out.post ? c.post(target, out.body.toStdString(), extra) : c.get(target, extra);
}

QByteArray bodyOf(const httplib::Result &result)
{
    return result ? QByteArray::fromStdString(result->body) : QByteArray();
}

bool miniNetease(MiniClient &c, const QString &token, const QString &goods, int period)
{
    using namespace PurchaseProtocol;
    send(c, neteaseCart(goods, 1, period));
    const CartEntry entry = readCartList(bodyOf(send(c, neteaseCartList(token, 1461234567))));
    send(c, antiAddiction(token, QString::fromStdString(now()), QString::number(entry.gid), 1));
    send(c, cartUpdate(token, QString::fromStdString(now()), entry.itemId, 1));
    send(c, antiAddiction(token, QString::fromStdString(now()), goods, 1));
    send(c, cartSubmit(token, QString::fromStdString(now()), entry.itemId));
    send(c, orderInfo());
    const ConfirmedOrder order =
        readOrderConfirm(bodyOf(send(c, orderConfirm(token, QString::fromStdString(now())))));
    std::string target =
        QUrl(order.cashierUrl).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
    QByteArray page;
    QString cashierToken;
    for (int hop = 0; hop < 5; ++hop) {
        auto reply = c.get(target);
        if (!reply)
            return false;
        for (const auto &header : reply->headers) {
            if (header.first != "Set-Cookie")
                continue;
            const std::string cookie = header.second.substr(0, header.second.find(';'));
            c.addCookie(cookie);
            // The last CASHIER_TOKEN set.
            if (cookie.rfind("CASHIER_TOKEN", 0) == 0)
                cashierToken = QString::fromStdString(cookie.substr(cookie.find('=') + 1));
        }
        if (reply->status / 100 != 3) {
            page = QByteArray::fromStdString(reply->body);
            break;
        }
        target = QUrl(QString::fromStdString(reply->get_header_value("Location")))
                     .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                     .toStdString();
    }
    const CashierForm form = readCashier(QString::fromUtf8(page));
    send(c, cashierConfirm(form, cashierToken));
    return isSuccessPage(QString::fromUtf8(bodyOf(send(c, orderResult(form.cpOrderId)))));
}

bool miniYyg(const QString &cartBase, const QString &tradeBase, const std::string &cookies)
{
    MiniClient cart(cartBase, cookies);
    send(cart, PurchaseProtocol::yygPaymentPage());
    MiniClient trade(tradeBase, cookies);
    const PurchaseProtocol::YygPayReply pay = PurchaseProtocol::readYygPay(bodyOf(
        send(trade, PurchaseProtocol::yygPay(false, 1, QDateTime::currentSecsSinceEpoch()))));
    return pay.parsed && pay.state == 0;
}

// One purchase by the Purchaser; milliseconds, or -1 when it did not succeed.
double timedPurchase(Purchaser &purchaser)
{
    PurchaseOutcome::Kind kind = PurchaseOutcome::Unknown;
    // A real event loop: the test helpers' polling would add its own sleeps to the time.
    QEventLoop loop;
    const auto connection =
        QObject::connect(&purchaser, &Purchaser::finished, [&](const PurchaseOutcome &o) {
            kind = o.kind;
            loop.quit();
        });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (purchaser.startBuy(1))
        loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    // The balance asked after the purchase lands before the next round.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    return kind == PurchaseOutcome::Succeeded ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int reactions = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    if (qEnvironmentVariableIsEmpty("MIRA_BIN_DIR"))
        qputenv("MIRA_BIN_DIR", MIRA_BIN_DIR_DEFAULT);
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    MirasimProcess sim;
    if (!sim.start(5, {QStringLiteral("--speed"), QStringLiteral("0")})) {
        out << "Mirasim did not start: " << sim.errorText() << "\n";
        return 2;
    }
    sim.installHostsIni();

    // The demo user's sub-accounts and their passwords, as Miradesk receives them.
    const QJsonObject login =
        postForm(VendorService::actionUrl(QStringLiteral("login")),
                 "mobile=13800138000&pwd=" +
                     VendorService::passwordDigest(QStringLiteral("demo123456")).toUtf8());
    const QJsonObject accounts =
        postForm(VendorService::actionUrl(QStringLiteral("listacc")),
                 "token=" + login.value(QStringLiteral("token")).toString().toUtf8() + "&type=0");
    auto record = [&](const QString &name) {
        for (const QJsonValue &value : accounts.value(QStringLiteral("list")).toArray()) {
            const QJsonObject a = value.toObject();
            if (a.value(QStringLiteral("account")).toString() == name)
                return SubAccount::fromList(name, a.value(QStringLiteral("pwd")).toString(),
                                            a.value(QStringLiteral("type")).toInt(), 0, QString(),
                                            0, QString());
        }
        return SubAccount();
    };

    int failures = 0;
    for (int type : {PlatformType::Netease, PlatformType::Yyg}) {
        const bool netease = type == PlatformType::Netease;
        AccountSession session;
        session.start(record(netease ? QStringLiteral("qingfeng2016@mira163.test")
                                     : QStringLiteral("yunlaoban88")));
        if (!TestSupport::waitFor([&] { return session.subAccount().uid != 0; }, 20000)) {
            out << "sign-in failed\n";
            return 2;
        }
        const qint64 goods = largestGoods(sim, type);
        TrendTracker tracker;
        tracker.setUserID(session.subAccount().uid);
        tracker.setCookieStore(session.cookieStore());
        tracker.setType(type);
        tracker.setAccountInfo(session.subAccount().account, session.subAccount().nickname);
        tracker.setGoodsId(QString::number(goods));
        tracker.timer()->setInterval(3600 * 1000);
        tracker.toggleWatch();
        tracker.onUpdateWatch();
        TestSupport::waitFor([&] { return tracker.currentPeriod() > 0 && tracker.balance() > 0; },
                             10000);
        Purchaser purchaser(&tracker);
        QObject::connect(&tracker, &TrendTracker::buyReplyFinished, &purchaser,
                         &Purchaser::replyBuyFinished);

        std::vector<double> client, minimal;
        for (int i = 0; i < rounds; ++i) {
            const double ms = timedPurchase(purchaser);
            if (ms < 0)
                ++failures;
            else
                client.push_back(ms);
            // The same session for the minimal client; Yyg's cart cookies as the chain writes them.
            QList<QNetworkCookie> cookies = tracker.cookieStore()->getCookies();
            QElapsedTimer timer;
            timer.start();
            bool ok;
            if (netease) {
                MiniClient c(HostRoles::base(HostRole::NeteaseWeb), cookieHeader(cookies));
                ok = miniNetease(c, neteaseSessionToken(cookies), QString::number(goods),
                                 tracker.currentPeriod());
            } else {
                // The spent cart of the last purchase gives way to this one.
                cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                             [](const QNetworkCookie &cookie) {
                                                 return cookie.name().startsWith("_CartData") ||
                                                        cookie.name() == "_uName";
                                             }),
                              cookies.end());
                cookies +=
                    PurchaseProtocol::yygCartCookies(tracker.account(), tracker.userIdText(),
                                                     tracker.codeId(), tracker.totalText(), 1);
                ok = miniYyg(HostRoles::base(HostRole::YygCart),
                             HostRoles::base(HostRole::YygTrade), cookieHeader(cookies));
            }
            const double mini = timer.nsecsElapsed() / 1e6;
            if (ok)
                minimal.push_back(mini);
            else
                ++failures;
        }
        const double c = median(client), m = median(minimal);
        out << (netease ? "NetEase chain" : "Yyg purchase") << ": Purchaser median "
            << QString::number(c, 'f', 2) << " ms (" << client.size()
            << " ok), minimal client median " << QString::number(m, 'f', 2) << " ms ("
            << minimal.size() << " ok), ratio " << QString::number(m > 0 ? c / m : 0, 'f', 3)
            << "\n";
        // Machine-readable line for scripts/bench.
        out << "RESULT " << (netease ? "netease" : "yyg")
            << "_ratio_purchaser_minimal=" << QString::number(m > 0 ? c / m : 0, 'f', 3)
            << " goal=<=1.10 met=" << (m > 0 && c / m <= 1.10 ? "yes" : "no") << "\n";
        out.flush();
    }

    // Reaction of a rule: the trend window ticks at its own interval and evaluates
    // the rules on the tick after the watch reply arrived.
    for (int type : {PlatformType::Netease, PlatformType::Yyg}) {
        const bool netease = type == PlatformType::Netease;
        AccountSession session;
        session.start(record(netease ? QStringLiteral("juzi_soda@mira163.test")
                                     : QStringLiteral("15800002222")));
        TestSupport::waitFor([&] { return session.subAccount().uid != 0; }, 20000);
        BetWidget bet;
        bet.setUserID(session.subAccount().uid);
        bet.setCookieStore(session.cookieStore());
        bet.setType(type);
        bet.setAccountInfo(session.subAccount().account, session.subAccount().nickname);
        TrendTracker *tracker = bet.tracker();
        TestSupport::waitFor([&] { return tracker->balance() > 0; }, 10000);
        bet.setGoodsID(QString::number(largestGoods(sim, type)));
        QElapsedTimer arrived;
        bool armed = false;
        std::vector<double> delays;
        // The first watch reply after the rule was armed puts the sold count in range.
        QObject::connect(tracker->dataManager(), &QNetworkAccessManager::finished,
                         [&](QNetworkReply *reply) {
                             if (armed && !arrived.isValid() &&
                                 TrendProtocol::route(reply->url().toString()) ==
                                     TrendProtocol::ReplyKind::WatchPage)
                                 arrived.start();
                         });
        // The tick's rule step runs before this: the cart request has been handed over.
        QObject::connect(tracker, &TrendTracker::autoBetTick, [&] {
            if (armed && arrived.isValid() && bet.autoBetRules()[0].fired) {
                delays.push_back(arrived.nsecsElapsed() / 1e6);
                armed = false;
            }
        });
        bet.onWatch();
        // Armed before the first watch reply, a rule would fire on the sold count 0 of no reply.
        TestSupport::waitFor([&] { return tracker->currentPeriod() > 0; }, 10000);
        for (int i = 0; i < reactions; ++i) {
            TestSupport::waitFor([&] { return !bet.purchaser()->isBuying(); }, 30000);
            // The rule takes whatever is sold now.
            arrived.invalidate();
            AutoBetRule &rule = bet.autoBetRules()[0];
            rule = AutoBetRule();
            rule.enabled = true;
            rule.high = 1000000;
            rule.quantity = 1;
            rule.periodsLeft = 1;
            armed = true;
            TestSupport::waitFor([&] { return !armed; }, 30000);
        }
        out << (netease ? "NetEase" : "Yyg") << " rule reaction (tick "
            << tracker->timer()->interval() << " ms): median "
            << QString::number(median(delays), 'f', 1) << " ms, max "
            << QString::number(delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end()),
                               'f', 1)
            << " ms over " << delays.size() << "\n";
        out << "RESULT " << (netease ? "netease" : "yyg")
            << "_rule_reaction_median_ms=" << QString::number(median(delays), 'f', 1)
            << " goal=report met=n/a\n";
        out.flush();
        bet.onWatch();
    }
    sim.stop();
    return failures == 0 ? 0 : 1;
}
