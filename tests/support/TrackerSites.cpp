/*
 * Sets up two loopback servers, one for the platform sites and one for the vendor services, and
 * trackers that talk to them. The constructor scripts the replies and then writes hosts.ini, so it
 * must run before a tracker sends requests. watching() takes a tracker through its first balance
 * query and starts the watch; from there the test drives it with tick().
 */
#include "tests/support/TrackerSites.h"

#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "shell/core/HostRoles.h"
#include "tests/support/TestSupport.h"
#include "trend/TrendTracker.h"

#include <QNetworkCookie>

const QByteArray TrackerSites::kNeteaseToken = "otoken-3c9d1f7e5a2b8c40";

namespace {

// A NetEase session as the list item's store would hold it.
CookieSource neteaseSession()
{
    auto store = QSharedPointer<NetworkCookie>::create();
    QNetworkCookie cookie("OTOKEN_DUOBAO", TrackerSites::kNeteaseToken);
    // The domain has to match the host in the servers' base URLs for the cookie to be sent.
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    store->setCookies({cookie});
    return store;
}

} // namespace

TrackerSites::TrackerSites()
    : m_web(std::make_unique<TestHttpServer>()), m_vendor(std::make_unique<TestHttpServer>())
{
    // Every vendor query goes to "/": answer by the query.
    m_vendor->route("GET", "/", [this](const RecordedRequest &request) {
        // Other queries get m_draws, read anew for each request, so setDraws() affects the next
        // reply without a new route.
        if (request.query().startsWith("goodsList"))
            return ScriptedReply::json("{\"Lists\":[{\"goodsSName\":\"苹果手机\"}]}");
        return ScriptedReply::json(m_draws);
    });
    m_web->route("GET", "/cashier/money/query.do",
                 ScriptedReply::json("{\"code\":0,\"result\":{\"coinbalance\":1288}}"));
    m_web->route("GET", "/bonus/humlist.do",
                 ScriptedReply::json("{\"code\":0,\"result\":{\"cntDetail\":{\"8\":3}}}"));
    // The page contains Chinese text, and toUtf8() matches the charset in the default content type
    // of ok().
    m_web->route("GET", "/member/",
                 ScriptedReply::ok(
                     QStringLiteral("<ul><li>余额 <span class=\"orange\">￥356.50</span></li>"
                                    "<li>可用福分 <span class=\"orange\">1280</span></li></ul>")
                         .toUtf8()));
    const QString web = m_web->baseUrl();
    const QString vendor = m_vendor->baseUrl();
    // Replaces the whole file, so roles set by an earlier test are gone. Both servers speak plain
    // HTTP, so no CA file is passed.
    TestSupport::writeHostsIni({{HostRole::NeteaseWeb, web},
                                {HostRole::YygWeixin, web},
                                {HostRole::YygMobileWeb, web},
                                {HostRole::YygWeb, web},
                                {HostRole::VendorNeteaseData, vendor},
                                {HostRole::VendorYygApi, vendor}});
}

TrackerSites::~TrackerSites() = default;

std::unique_ptr<TrendTracker> TrackerSites::watching(int type, const QString &goods,
                                                     const QString &nickname)
{
    auto tracker = std::make_unique<TrendTracker>();
    tracker->setUserID(777);
    // The session is in place before setType(), which already sends a balance query. Other
    // platforms get an empty store.
    tracker->setCookieStore(
        type == PlatformType::Netease ? neteaseSession() : QSharedPointer<NetworkCookie>::create());
    tracker->setType(type);
    tracker->setAccountInfo(QStringLiteral("alice"), nickname);
    tracker->setGoodsId(goods);
    tracker->timer()->setInterval(3600 * 1000);
    // The balance query of setType.
    TestSupport::waitFor(
        [&] { return tracker->display().balance.size() > 0 && !tracker->balanceInFlight(); });
    // Drops the balance traffic, so that a test counts from toggleWatch() onwards.
    m_web->clearRequests();
    m_vendor->clearRequests();
    if (!tracker->toggleWatch())
        return nullptr;
    return tracker;
}

void TrackerSites::tick(TrendTracker &tracker)
{
    // Calls the slots directly, watch page first and then chart, rather than waiting for the
    // hour-long timer.
    tracker.onUpdateWatch();
    tracker.onUpdateChart();
}
