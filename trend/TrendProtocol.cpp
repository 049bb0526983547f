/*
 * Builds the chart and goods-name queries, sorts reply URLs by kind and turns JSON bodies into
 * plain values for the tracker. Requests and routes are made from the same query prefixes, so an
 * answer finds its way back to the reader that fits it. The chart reader gives periods oldest
 * first, and the zone, label and status helpers then work on those periods one at a time. Apart
 * from constants and a route table built once, nothing is kept between calls.
 */
#include "trend/TrendProtocol.h"

#include "accounts/Platform.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/ReplyDecoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace TrendProtocol {

const QString kDrawing = QStringLiteral("正在开奖...");

namespace {

const QString kGoodsList = QStringLiteral("/?goodsList&goodsid=");

// A missing key, null, array or object gives an empty string, which the tracker refuses to
// remember as a drawn period.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return Reply::numberText(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// The chart query of a platform's data service, up to the goods ID.
QString chartPrefix(const PlatformInfo &info)
{
    // Shared by chartRequest and routes(): a change made in only one of them would leave chart
    // replies unrecognised.
    return QStringLiteral("/?") + info.goodsIdParam + QLatin1Char('=');
}

} // namespace

QNetworkRequest chartRequest(Platform platform, const QString &goodsId, int periodCount,
                             const QString &unixSeconds)
{
    const PlatformInfo &info = platformInfo(platform);
    QString query =
        chartPrefix(info) + goodsId + QStringLiteral("&num=") + QString::number(periodCount);
    if (info.chartStamped)
        query += QStringLiteral("&t=") + unixSeconds;
    return Http::desktopRequest(HostRoles::url(info.dataRole, query));
}

QNetworkRequest goodsNameRequest(const QString &goodsId, int periodCount)
{
    return Http::desktopRequest(
        HostRoles::url(HostRole::VendorYygApi, kGoodsList + goodsId + QStringLiteral("&num=") +
                                                   QString::number(periodCount)));
}

const QVector<Http::Route<ReplyKind>> &routes()
{
    // Built on the first call and reused afterwards, so the returned reference stays valid for
    // callers that keep it.
    static const QVector<Http::Route<ReplyKind>> rows = [] {
        QVector<Http::Route<ReplyKind>> vendor;
        for (Platform platform : allPlatforms())
            vendor.append({platformInfo(platform).dataRole, chartPrefix(platformInfo(platform)),
                           ReplyKind::Chart});
        vendor.append({HostRole::VendorYygApi, kGoodsList, ReplyKind::GoodsName});
        return vendor;
    }();
    return rows;
}

ReplyKind route(const QString &replyUrl)
{
    return Http::route(replyUrl, routes(), ReplyKind::Other);
}

GoodsName readGoodsName(const QByteArray &body)
{
    bool ok = false;
    const QJsonObject top = Reply::parseObject(body, &ok);
    const QJsonArray lists = top.value(QStringLiteral("Lists")).toArray();
    GoodsName result;
    // A body that does not parse, a missing list and an empty one all end here with found still
    // false.
    if (!ok || lists.isEmpty())
        return result;
    result.found = true;
    result.name = Reply::string(lists.first().toObject(), QStringLiteral("goodsSName"));
    return result;
}

ChartReply readChart(Platform platform, const QByteArray &body)
{
    ChartReply reply;
    const QJsonObject top = Reply::parseObject(body, &reply.parsed);
    if (!reply.parsed)
        return reply;
    // The three flags are set in stages, so the caller can tell a broken body from a missing list
    // and from a list of another type.
    reply.hasLists = top.contains(QStringLiteral("Lists"));
    const QJsonValue lists = top.value(QStringLiteral("Lists"));
    reply.isArray = lists.isArray();
    if (!reply.isArray)
        return reply;
    const QJsonArray array = lists.toArray();
    const DrawKeys &keys = platformInfo(platform).draws;
    // Walked backwards because the reply lists the newest period first, while the chart needs it
    // last.
    for (int i = array.size() - 1; i >= 0; --i) {
        const QJsonObject item = array.at(i).toObject();
        ChartPeriod period;
        period.luckyPos = Reply::integer(item, QStringLiteral("luckyPos"));
        period.period = keys.periodAsNumber ? QString::number(Reply::integer(item, keys.period))
                                            : jsonText(item.value(keys.period));
        period.buyCount = QString::number(Reply::integer(item, keys.buyCount));
        period.winner = Reply::string(item, keys.winner);
        // Without a total key the field stays 0, and the tracker uses the watch page's total
        // instead.
        if (!keys.total.isEmpty())
            period.total = Reply::integer(item, keys.total);
        period.drawing = keys.pendingByPosition ? period.luckyPos == 0
                                                : Reply::integer(item, keys.luckyCode) == 0;
        // The placeholder replaces whatever winner was sent, and the cleared count keeps a running
        // draw from showing a purchase number.
        if (period.drawing) {
            period.winner = kDrawing;
            period.buyCount.clear();
        }
        reply.periods.append(period);
    }
    return reply;
}

int zoneOf(int position, int total)
{
    const int width = total / 5;
    if (width == 0)
        return -1;
    // Integer division leaves a remainder that belongs to the last zone: with total 103 the width
    // is 20, and position 103 gives 5, held to 4.
    const int zone = qMin(position / width, 4);
    return zone < 0 ? -1 : zone;
}

void countZone(std::array<int, 5> &zones, int position, int total)
{
    const int zone = zoneOf(position, total);
    if (zone >= 0)
        ++zones[size_t(zone)];
}

QString categoryLabel(const QString &period)
{
    // "42" becomes "000042"; short text that is not a number reads as 0 and becomes "000000".
    if (period.size() < 6)
        return QStringLiteral("%1").arg(period.toInt(), 6, 10, QLatin1Char('0'));
    return period;
}

QString statusLine(const ChartPeriod &period)
{
    if (period.drawing)
        return QStringLiteral("%1期：%2")
            .arg(period.period.toHtmlEscaped(), period.winner.toHtmlEscaped());
    // The text is shown as HTML, so names are escaped. One arg() call fills all three places at
    // once, so a winner named "%3" is not itself replaced.
    return QStringLiteral("<b>%1期获奖者: %2 (购买%3次)</b>")
        .arg(period.period.toHtmlEscaped(), period.winner.toHtmlEscaped(),
             period.buyCount.toHtmlEscaped());
}

} // namespace TrendProtocol
