/*
 * Makes the watch source for a platform and routes reply URLs by the rows gathered for it. `of`
 * creates the platform's object and fills its m_routes once, so `route` needs a source that came
 * from there.
 */
#include "trend/WatchSource.h"

#include "trend/watch/NeteaseWatchSource.h"
#include "trend/watch/YygWatchSource.h"

using TrendProtocol::ReplyKind;

bool WatchSource::isUnknownGoodsRedirect(const QString &, const QString &) const
{
    return false;
}

ReplyKind WatchSource::route(const QString &replyUrl) const
{
    return Http::route(replyUrl, m_routes, ReplyKind::Other);
}

std::unique_ptr<WatchSource> WatchSource::of(Platform platform)
{
    std::unique_ptr<WatchSource> source;
    switch (platform) {
    case Platform::Netease:
        source = NeteaseWatch::source();
        break;
    case Platform::Yyg:
        source = YygWatch::source();
        break;
    }
    // An enum value without a case, or a factory that returned nothing, ends as null; the caller
    // has to check.
    if (!source)
        return nullptr;
    // The order the tracker has always routed in: the platform's watch page, the vendor's
    // rows, the platform's balance rows.
    const Routes own = source->platformRoutes();
    for (const auto &row : own)
        if (row.kind == ReplyKind::WatchPage)
            source->m_routes.append(row);
    source->m_routes += TrendProtocol::routes();
    for (const auto &row : own)
        if (row.kind != ReplyKind::WatchPage)
            source->m_routes.append(row);
    return source;
}
