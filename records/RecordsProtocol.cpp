#include "records/RecordsProtocol.h"

#include "accounts/Platform.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/ReplyDecoding.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace RecordsProtocol {

namespace {

const QString kSalePricePath = QStringLiteral("/?act=rec");

QString number(qint64 value)
{
    return QString::number(value);
}

} // namespace

QNetworkRequest historyRequest(Platform platform, const QString &goodsId, int count)
{
    const PlatformInfo &info = platformInfo(platform);
    return Http::desktopRequest(
        HostRoles::url(info.dataRole, QStringLiteral("/?") + info.goodsIdParam + QLatin1Char('=') +
                                          goodsId + QStringLiteral("&num=") + number(count)));
}

HistoryReply readHistory(Platform platform, const QByteArray &body)
{
    HistoryReply reply;
    const QJsonObject top = Reply::parseObject(body, &reply.parsed);
    if (!reply.parsed)
        return reply;
    // An empty "Lists" array still sets this to true with no rows, which is a different answer
    // from the key being absent.
    reply.hasLists = top.contains(QStringLiteral("Lists"));
    const DrawKeys &keys = platformInfo(platform).draws;
    for (const QJsonValue &value : top.value(QStringLiteral("Lists")).toArray()) {
        const QJsonObject item = value.toObject();
        // Both numbers are read before the state is known, because the platform decides which of
        // them marks a running draw.
        const int code = Reply::integer(item, keys.luckyCode);
        const int position = Reply::integer(item, QStringLiteral("luckyPos"));
        DrawRow row;
        row.period = number(Reply::integer64(item, keys.period));
        // A zero in the deciding field means the draw still runs. With a code of 10000001 and
        // luckyPos 0, the row is pending if the platform goes by position, and finished if it goes
        // by code.
        row.pending = keys.pendingByPosition ? position == 0 : code == 0;
        // An empty key means the platform's list has no such number, so total stays 0. It is read
        // before the branch below because running periods carry it too.
        if (!keys.total.isEmpty())
            row.total = Reply::integer(item, keys.total);
        if (row.pending) {
            // These three fields hold display text while the draw runs, so code that turns them
            // into numbers has to check `pending` first.
            row.winner = row.luckyCode = row.position = QStringLiteral("正在开奖...");
        } else {
            row.winner = item.value(keys.winner).toString();
            row.buyCount = number(Reply::integer(item, keys.buyCount));
            row.luckyCode = number(code);
            row.position = number(position);
        }
        reply.rows.append(row);
    }
    return reply;
}

ReplyKind route(const QString &replyUrl, const QVector<Http::Route<ReplyKind>> &platformRows)
{
    const ReplyKind kind = Http::route(replyUrl, platformRows, ReplyKind::Other);
    return kind != ReplyKind::Other ? kind
                                    : Http::route(replyUrl, sharedRoutes(), ReplyKind::Other);
}

const QVector<Http::Route<ReplyKind>> &sharedRoutes()
{
    static const QVector<Http::Route<ReplyKind>> rows = {
        {HostRole::VendorNeteaseApi, kSalePricePath, ReplyKind::SalePrices},
    };
    return rows;
}

// The list array under `holder`, and whether both were there.
QJsonArray listUnder(const QJsonObject &top, const QString &holder, const QString &list,
                     RecordList *into)
{
    // A missing or mistyped holder or list ends as an empty array, so the callers can loop over
    // the result without a check of their own.
    const QJsonValue held = top.value(holder);
    const QJsonValue items = held.toObject().value(list);
    // This tests the key alone: "str": null gives hasHolder true and usable false, while a reply
    // without "str" gives false for both. A caller can thus tell an absent holder from one of
    // another type.
    into->hasHolder = top.contains(holder);
    into->usable = held.isObject() && items.isArray();
    return items.toArray();
}

QString salePriceUrl()
{
    return HostRoles::url(HostRole::VendorNeteaseApi, kSalePricePath);
}

QNetworkRequest salePriceRequest()
{
    // Reading and storing go to this same address and differ only in the body, where storing adds
    // "price". route() therefore gives SalePrices for the answers to both.
    return Http::desktopRequest(salePriceUrl());
}

QByteArray salePriceReadBody(Platform platform, const QString &token)
{
    return Http::Form()
        .composed(QStringLiteral("type"), number(typeOf(platform)))
        .composed(QStringLiteral("token"), token)
        .toBody();
}

QByteArray salePriceWriteBody(Platform platform, const QString &token, const QJsonObject &table)
{
    QJsonObject prices;
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QString &key = it.key();
        // The emptiness test is needed because all_of() is true for an empty range. The explicit
        // range from 0 to 9 also shuts out other Unicode digits, which QChar::isDigit() would
        // accept.
        const bool goodsId = !key.isEmpty() && std::all_of(key.cbegin(), key.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        // An entry "1024": 35 is kept, while "12a": 35 fails on its key and "1024": "35" on its
        // value, which is text and not a number. Rejected entries are left out silently and the
        // rest is still written.
        if (goodsId && it.value().isDouble())
            prices.insert(it.key(), it.value());
    }
    const QString json = QString::fromUtf8(QJsonDocument(prices).toJson(QJsonDocument::Compact));
    return Http::Form()
        .composed(QStringLiteral("type"), number(typeOf(platform)))
        .composed(QStringLiteral("token"), token)
        .composed(QStringLiteral("price"), json)
        .toBody();
}

SalePrices readSalePrices(const QByteArray &body)
{
    SalePrices prices;
    bool ok = false;
    const QJsonObject top = Reply::parseObject(body, &ok);
    prices.hasInfo = ok && top.contains(QStringLiteral("info"));
    if (!prices.hasInfo)
        return prices;
    prices.info = top.value(QStringLiteral("info")).toString();
    // "info" is a string that itself holds JSON, hence the second parse. The text "{}" is an empty
    // but valid table, so hasTable is true; an "info" that is a nested object reads as empty text
    // and gives hasTable false.
    prices.table = Reply::parseObject(prices.info.toUtf8(), &ok);
    prices.hasTable = ok;
    return prices;
}

QNetworkRequest rankingRequest(Platform platform, const QString &ordering, const QString &period)
{
    // Ordering and period are joined in as they stand, so they must already be in query form.
    return Http::desktopRequest(
        HostRoles::url(platformInfo(platform).rankingRole, QStringLiteral("/?act=") + ordering +
                                                               QStringLiteral("&type=") + period +
                                                               QStringLiteral("&fidx=1&eidx=100")));
}

RankingReply readRanking(Platform platform, const QByteArray &body)
{
    RankingReply reply;
    bool ok = false;
    const QJsonObject top = Reply::parseObject(body, &ok);
    const QJsonValue lists = top.value(QStringLiteral("Lists"));
    // "Status" only has to be present; its value is not looked at.
    reply.usable = ok && top.contains(QStringLiteral("Status")) && lists.isArray();
    if (!reply.usable)
        return reply;
    const PlatformInfo &info = platformInfo(platform);
    for (const QJsonValue &value : lists.toArray()) {
        const QJsonObject item = value.toObject();
        RankRow row;
        const QJsonValue rank = item.value(QStringLiteral("top"));
        // Only a JSON number counts: 3 reads as 3, but "3" given as text reads as 0.
        row.top = rank.isDouble() ? rank.toInt() : 0;
        row.winner = item.value(info.rankWinnerKey).toString();
        const QJsonValue times = item.value(QStringLiteral("luckytimes"));
        row.luckyTimes = times.isDouble() ? times.toInt() : 0;
        // Given as text holding an integer; a JSON number is another type and reads 0.
        row.luckyAmount = item.value(QStringLiteral("luckyamount")).toString().toLongLong();
        const QString &linkKey = info.rankLinkKey;
        // A number only (a digit string reads 0); one beyond qint64 reads 0 as well.
        row.linkId = number(item.value(linkKey).isDouble() ? Reply::integer64(item, linkKey) : 0);
        reply.rows.append(row);
    }
    return reply;
}

QString rankingHomeUrl(Platform platform, const QString &linkId)
{
    const PlatformInfo &info = platformInfo(platform);
    // The id is joined straight to the path, so userHomePath has to end exactly where the id
    // begins, for example after "cid=".
    return HostRoles::url(info.userHomeRole, info.userHomePath + linkId);
}

} // namespace RecordsProtocol
