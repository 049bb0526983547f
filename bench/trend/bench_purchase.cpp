// How long a purchase takes against Mirasim on loopback: a full NetEase chain
// (cart to result page, twelve requests with the cashier redirect) and a full
// Yyg purchase (payment page and payment call), each bought by the trend
// window's Purchaser and, alternately in the same run, by a minimal HTTP
// client (cpp-httplib) sending the same requests, header lines included, in
// sequence. Both keep their connections open from one round to the next:
// the TCP connections each one opens are counted (every connect() of the
// process), and the run fails when, past the first round, the two open a
// different number, since the ratio would then compare connection policies.
// Medians of the rounds, their ratio (NetEase's goal: at most 1.10; Yyg's is
// reported only: Qt reads each reply's header one byte per system call) and
// the difference per request.
//
// Then the reaction time of a "卡位" rule: each round arms the rule above the
// sold count shown, lets Mirasim's buyers pass it, and times from the arrival
// of the watch reply that first puts the sold count in range to the cart
// request handed to the network. A round in which the rule does not fire fails
// the run (exit code 1).
//
//   bench_purchase [rounds=20] [reactions=10]
#include "accounts/AccountSession.h"
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/VendorService.h"
#include "tests/support/DemoAccount.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "trend/AutoBuyer.h"
#include "trend/BetWidget.h"
#include "trend/Purchaser.h"
#include "trend/TrendProtocol.h"
#include "trend/TrendTracker.h"
#include "trend/purchase/NeteasePurchaseChain.h"
#include "trend/purchase/YygPurchaseChain.h"

#include <httplib.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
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

#include <dlfcn.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

std::atomic<int> tcpConnects{0};

// Every TCP connection the process opens, Qt's (on its network thread) and cpp-httplib's:
// this definition stands in for the C library's, which it calls.
extern "C" int connect(int fd, const sockaddr *address, socklen_t length)
{
    using Connect = int (*)(int, const sockaddr *, socklen_t);
    static const auto libc = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    int type = 0;
    socklen_t size = sizeof type;
    if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6) &&
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM)
        ++tcpConnects;
    return libc ? libc(fd, address, length) : -1;
}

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

// The one-yuan goods with the most shares per period.
qint64 largestGoods(const MirasimProcess &sim, int type)
{
    qint64 best = 0, total = -1;
    for (const QJsonValue &value : MirasimProcess::listOf(
             sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)))) {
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
    explicit MiniClient(const QString &base)
        : m_client(QUrl(base).host().toStdString(), QUrl(base).port())
    {
        m_client.set_keep_alive(true);
    }

    // The session of this round; the connection stays as it is.
    void setCookies(const std::string &cookies) { m_cookies = cookies; }
    int requests() const { return m_requests; }

    httplib::Result get(const std::string &target, const httplib::Headers &extra = {})
    {
        ++m_requests;
        return m_client.Get(target.c_str(), headers(extra));
    }
    httplib::Result post(const std::string &path, const std::string &body,
                         const httplib::Headers &extra = {})
    {
        ++m_requests;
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
    int m_requests = 0;
    const std::string m_language =
        QLocale::system().uiLanguages().join(QStringLiteral(",")).toStdString() + ",*";
};

// The requests the chains build (trend/purchase/), sent in sequence; the replies read the same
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
    using namespace NeteasePurchase;
    send(c, cart(goods, 1, period));
    const CartEntry entry = readCartList(bodyOf(send(c, cartList(token, 1461234567))));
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

bool miniYyg(MiniClient &cart, MiniClient &trade)
{
    send(cart, YygPurchase::paymentPage());
    const YygPurchase::PayReply pay = YygPurchase::readPay(
        bodyOf(send(trade, YygPurchase::pay(false, 1, QDateTime::currentSecsSinceEpoch()))));
    return pay.parsed && pay.state == 0;
}

// One purchase by the Purchaser; milliseconds, or -1 when it did not succeed. `requests`
// counts the replies of the purchaser's manager.
double timedPurchase(Purchaser &purchaser, TrendTracker &tracker, int *requests)
{
    PurchaseOutcome::Kind kind = PurchaseOutcome::Unknown;
    *requests = 0;
    const auto counting = QObject::connect(purchaser.manager(), &QNetworkAccessManager::finished,
                                           [requests] { ++*requests; });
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
    QObject::disconnect(counting);
    // The balance asked after the purchase lands before the next round.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    return kind == PurchaseOutcome::Succeeded ? ms : -1;
}

// When the event loop began to hand a network reply its latest event. A reply's end reaches
// the trend window in one queued call, the page read within it: during the watch reply's
// displayChanged() this is the moment the reply arrived.
class ReplyArrivals : public QObject
{
public:
    explicit ReplyArrivals(const QElapsedTimer &clock) : m_clock(clock) {}
    qint64 latestNs() const { return m_latest; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && qobject_cast<QNetworkReply *>(watched))
            m_latest = m_clock.nsecsElapsed();
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    qint64 m_latest = -1;
};

// The sold count of the goods' period on sale, as Mirasim has it; -1 when unknown.
int soldOnSale(httplib::Client &admin, const std::string &base, qint64 goods)
{
    const auto reply =
        admin.Get((base + "/admin/periods?state=0&goods=" + std::to_string(goods)).c_str());
    if (!reply)
        return -1;
    const QJsonArray periods = MirasimProcess::listOf(
        QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object());
    return periods.isEmpty() ? -1 : periods.last().toObject().value(QStringLiteral("sold")).toInt();
}

// Mirasim's buyers, a second of its clock at a time, until more than `sold` shares of the
// goods are sold. On a thread of its own: the trend window's event loop runs undisturbed.
class Buyers
{
public:
    Buyers(const MirasimProcess &sim, qint64 goods, int sold)
        : m_thread([this, url = QUrl(sim.adminUrl()), goods, sold] {
              httplib::Client admin(url.host().toStdString(), url.port());
              const std::string base = url.path().toStdString();
              for (int second = 0; second < 600 && !m_stop; ++second) {
                  const int now = soldOnSale(admin, base, goods);
                  if (now < 0 || now > sold)
                      return;
                  admin.Post((base + "/admin/advance?seconds=1").c_str());
              }
          })
    {
    }
    ~Buyers()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

using AccountOf = std::function<SubAccount(const QString &)>;

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t at = size_t(share * double(values.size() - 1) + 0.5);
    return values.at(std::min(at, values.size() - 1));
}

// Rounds of a "卡位" rule on each platform; the number of rounds that did not fire.
// On the tick (instant false) a round ends at the tick's rule step; with "即时卡位" it
// ends when the purchase hands its first request over, timed from the arrival of the
// reply the rule reacted to (the latest one: it fires inside that reply's handling).
int ruleReactions(const MirasimProcess &sim, const AccountOf &record, int reactions, bool instant)
{
    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    ReplyArrivals arrivals(clock);
    qApp->installEventFilter(&arrivals);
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
        bet.autoBuyer()->setReactOnReply(instant);
        TestSupport::waitFor([&] { return tracker->balance() > 0; }, 10000);
        const qint64 goods = largestGoods(sim, type);
        bet.setGoodsID(QString::number(goods));
        AutoBetRule &rule = bet.autoBetRules()[0];

        bool armed = false;
        bool started = false;
        qint64 inRangeAt = -1;
        QEventLoop *waiting = nullptr;
        std::vector<double> delays;
        int early = 0;
        // After the trend window showed it (connected after the window's own slot).
        QObject::connect(tracker, &TrendTracker::displayChanged, [&] {
            const int sold = bet.progressBar()->value();
            if (armed && inRangeAt < 0 && rule.low <= sold && sold <= rule.high)
                inRangeAt = arrivals.latestNs();
        });
        QObject::connect(bet.purchaser(), &Purchaser::started, [&] {
            started = started || armed;
            if (!instant || !armed)
                return;
            const std::optional<int> sold = bet.autoBuyer()->sold();
            if (!sold || *sold < rule.low || *sold > rule.high)
                ++early; // fired on a count out of range
            else
                delays.push_back((clock.nsecsElapsed() - arrivals.latestNs()) / 1e6);
            armed = false;
            if (waiting)
                waiting->quit();
        });
        // The tick's rule step ran before this: the cart request has been handed over.
        QObject::connect(tracker, &TrendTracker::autoBetTick, [&] {
            if (instant || !armed || !started)
                return;
            if (inRangeAt < 0)
                ++early; // fired on a count out of range
            else
                delays.push_back((clock.nsecsElapsed() - inRangeAt) / 1e6);
            armed = false;
            if (waiting)
                waiting->quit();
        });
        bet.onWatch();
        // Armed before the first watch reply, a rule would fire on the sold count 0 of no reply.
        TestSupport::waitFor([&] { return tracker->currentPeriod() > 0; }, 10000);
        int fired = 0, missed = 0, soldOut = 0;
        while (fired + missed < reactions && soldOut < 3) {
            TestSupport::waitFor([&] { return !bet.purchaser()->isBuying(); }, 30000);
            // Above what the window shows now: the rule fires on a later watch reply.
            const int shown = bet.progressBar()->value();
            const int period = tracker->currentPeriod();
            rule = AutoBetRule();
            rule.enabled = true;
            rule.low = shown + 1;
            rule.high = 1000000;
            rule.quantity = 1;
            rule.periodsLeft = 1;
            inRangeAt = -1;
            started = false;
            armed = true;
            QEventLoop loop;
            waiting = &loop;
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            {
                Buyers buyers(sim, goods, shown);
                if (armed)
                    loop.exec();
            }
            waiting = nullptr;
            if (!armed) {
                ++fired;
            } else if (tracker->currentPeriod() != period) {
                // The period sold out under the rule: the next one starts below it.
                armed = false;
                ++soldOut;
            } else {
                armed = false;
                ++missed;
                out << (netease ? "NetEase" : "Yyg") << " rule round " << fired + missed
                    << " did not fire (armed from " << rule.low << ", shown "
                    << bet.progressBar()->value() << ")\n";
            }
        }
        // Rounds that did not fire, or fired on a count out of range.
        failures += reactions - fired + early;
        const QString middle =
            delays.empty() ? QStringLiteral("none") : QString::number(median(delays), 'f', 1);
        const QString p90 = delays.empty() ? QStringLiteral("none")
                                           : QString::number(percentile(delays, 0.9), 'f', 1);
        const double worst = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
        const QString mode = instant
                                 ? QStringLiteral("on the reply, 即时卡位")
                                 : QStringLiteral("tick %1 ms").arg(tracker->timer()->interval());
        out << (netease ? "NetEase" : "Yyg") << " rule reaction (" << mode << "): median " << middle
            << " ms, p90 " << p90 << " ms, max " << QString::number(worst, 'f', 1) << " ms over "
            << delays.size() << " of " << reactions << " rounds";
        if (early > 0)
            out << ", " << early << " fired before the count was in range";
        out << "\n";
        const QString name = QStringLiteral("%1_rule_reaction%2")
                                 .arg(netease ? "netease" : "yyg", instant ? "_instant" : "");
        const bool all = delays.size() == size_t(reactions);
        if (instant) {
            // Goal: at most 5 ms from the reply to the cart request handed over, judged
            // over five rounds or more (the ctest smoke runs one, on a busy machine).
            const bool judged = reactions >= 5;
            const bool met = all && median(delays) <= 5.0;
            out << "RESULT " << name << "_median_ms=" << middle << " goal=<=5 met="
                << (!all      ? "no"
                    : !judged ? "n/a"
                    : met     ? "yes"
                              : "no")
                << "\n";
            out << "RESULT " << name << "_p90_ms=" << p90 << " goal=report met=n/a\n";
            if (judged && !met)
                ++failures;
        } else {
            out << "RESULT " << name << "_median_ms=" << middle
                << " goal=report met=" << (all ? "n/a" : "no") << "\n";
        }
        out.flush();
        bet.onWatch();
    }
    qApp->removeEventFilter(&arrivals);
    return failures;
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
                 "mobile=" + DemoAccount::mobile().toUtf8() +
                     "&pwd=" + VendorService::passwordDigest(DemoAccount::password()).toUtf8());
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

        std::vector<double> client, minimal;
        int purchaserRequests = 0;
        // One minimal client per host for the whole run, as the purchaser's manager keeps its
        // connections.
        MiniClient web(HostRoles::base(HostRole::NeteaseWeb));
        MiniClient cart(HostRoles::base(HostRole::YygCart));
        MiniClient trade(HostRoles::base(HostRole::YygTrade));
        int minimalRequests = 0;
        // Connections opened in the first round, which opens them, and past it.
        int purchaserFirst = 0, minimalFirst = 0, purchaserConnects = 0, minimalConnects = 0;
        for (int i = 0; i < rounds; ++i) {
            int connectsBefore = tcpConnects;
            const double ms = timedPurchase(purchaser, tracker, &purchaserRequests);
            (i > 0 ? purchaserConnects : purchaserFirst) += tcpConnects - connectsBefore;
            connectsBefore = tcpConnects;
            if (ms < 0)
                ++failures;
            else
                client.push_back(ms);
            // The same session for the minimal client; Yyg's cart cookies as the chain writes them.
            QList<QNetworkCookie> cookies = tracker.cookieStore()->getCookies();
            const int sentBefore = web.requests() + cart.requests() + trade.requests();
            QElapsedTimer timer;
            timer.start();
            bool ok;
            if (netease) {
                web.setCookies(cookieHeader(cookies));
                ok = miniNetease(web, NeteaseLogin::sessionToken(cookies), QString::number(goods),
                                 tracker.currentPeriod());
            } else {
                // The spent cart of the last purchase gives way to this one.
                cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                             [](const QNetworkCookie &cookie) {
                                                 return cookie.name().startsWith("_CartData") ||
                                                        cookie.name() == "_uName";
                                             }),
                              cookies.end());
                cookies += YygPurchase::cartCookies(tracker.account(), tracker.userIdText(),
                                                    tracker.codeId(), tracker.totalText(), 1);
                cart.setCookies(cookieHeader(cookies));
                trade.setCookies(cookieHeader(cookies));
                ok = miniYyg(cart, trade);
            }
            const double mini = timer.nsecsElapsed() / 1e6;
            minimalRequests = web.requests() + cart.requests() + trade.requests() - sentBefore;
            (i > 0 ? minimalConnects : minimalFirst) += tcpConnects - connectsBefore;
            if (ok)
                minimal.push_back(mini);
            else
                ++failures;
        }
        const bool sameConnections = purchaserConnects == minimalConnects;
        if (!sameConnections)
            ++failures;
        const double c = median(client), m = median(minimal);
        const double ratio = m > 0 ? c / m : 0;
        // What the Purchaser adds to each request of the chain.
        const double perRequest = purchaserRequests > 0 ? (c - m) / purchaserRequests : 0;
        out << (netease ? "NetEase chain" : "Yyg purchase") << ": Purchaser median "
            << QString::number(c, 'f', 2) << " ms (" << client.size() << " ok, "
            << purchaserRequests << " requests), minimal client median "
            << QString::number(m, 'f', 2) << " ms (" << minimal.size() << " ok, " << minimalRequests
            << " requests), ratio " << QString::number(ratio, 'f', 3) << ", "
            << QString::number(perRequest, 'f', 3) << " ms more per request; TCP connections "
            << "opened in the first round: Purchaser " << purchaserFirst << ", minimal client "
            << minimalFirst << "; after it: Purchaser " << purchaserConnects << ", minimal client "
            << minimalConnects << "\n";
        // Machine-readable lines for scripts/bench.
        const char *name = netease ? "netease" : "yyg";
        if (netease)
            out << "RESULT " << name
                << "_ratio_purchaser_minimal=" << QString::number(ratio, 'f', 3)
                << " goal=<=1.10 met=" << (m > 0 && ratio <= 1.10 ? "yes" : "no") << "\n";
        else
            out << "RESULT " << name
                << "_ratio_purchaser_minimal=" << QString::number(ratio, 'f', 3)
                << " goal=report met=n/a\n";
        out << "RESULT " << name
            << "_overhead_per_request_ms=" << QString::number(perRequest, 'f', 3)
            << " goal=report met=n/a\n";
        out << "RESULT " << name
            << "_connections_after_first_round_purchaser_minimal=" << purchaserConnects << "/"
            << minimalConnects << " goal=equal met=" << (sameConnections ? "yes" : "no") << "\n";
        out.flush();
    }

    // Reaction of a rule. The trend window evaluates its rules on its tick, after the
    // watch page and the chart were asked for: a reply waits up to one tick.
    const int reactionFailures =
        ruleReactions(sim, record, reactions, false) + ruleReactions(sim, record, reactions, true);
    sim.stop();
    return failures == 0 && reactionFailures == 0 ? 0 : 1;
}
