/*
 * Turns record queries into network requests and reply bodies into plain values, keeping nothing
 * between calls. A caller builds a request here, sends it itself, can pass the reply's URL to
 * route() to learn which list came back, and hands the body to the matching reader. Where the
 * platforms differ in hosts and JSON keys, the draw list and the ranking take them from
 * platformInfo(), while the purchase and win lists have functions per platform. Readers report
 * trouble through flags in their result: a body that does not parse gives no rows and leaves the
 * flags false.
 */
#include "records/RecordsProtocol.h"

#include "accounts/Platform.h"
#include "shell/core/ChinaTime.h"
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

// The request builders and routes() share these paths, so a change here alters both what is sent
// and what is recognised in a reply URL.
const QString kNeteasePurchases = QStringLiteral("/user/duobaoRecord/get.do");
const QString kNeteaseWins = QStringLiteral("/user/win/get.do");
const QString kYygPurchases = QStringLiteral("/JPData?action=getMemberCenterBuyMessage");
const QString kYygWins = QStringLiteral("/JPData?action=getMemberCenterUserWinList");
const QString kSalePricePath = QStringLiteral("/?act=rec");

QString number(qint64 value)
{
    return QString::number(value);
}

// The query both NetEase lists share up to the user id.
QString neteasePageUrl(const QString &path, int page, int uid)
{
    // The page size of 10 is the number pagesFor() divides by; changing one without the other
    // would make a run over the pages miss records or ask for too many.
    return HostRoles::url(HostRole::NeteaseWeb, path + QStringLiteral("?pageNum=") + number(page) +
                                                    QStringLiteral("&pageSize=10&totalCnt=0&cid=") +
                                                    number(uid));
}

// "&fun=jsonp<now-9>&_=<now>": the callback the member centre answers with.
QString jsonpTail(qint64 now)
{
    // With now = 1700000000 the callback is jsonp1699999991 and the last parameter 1700000000. The
    // answer comes wrapped in that callback, which is why the Yyg readers use Reply::parseJsonp()
    // and not parseObject().
    return QStringLiteral("&isCount=1&fun=jsonp") + number(now - 9) + QStringLiteral("&_=") +
           number(now);
}

QString yygBuyUrl(const RecordWindow &window, const QString &range, qint64 now)
{
    // `range` is inserted as it stands, so it has to start with "&" and already hold region,
    // beginTime and endTime in query form.
    return HostRoles::url(HostRole::YygMember, kYygPurchases + QStringLiteral("&FIdx=") +
                                                   number(window.first) + QStringLiteral("&EIdx=") +
                                                   number(window.last) +
                                                   QStringLiteral("&state=-1") + range +
                                                   QStringLiteral("&keyWords=") + jsonpTail(now));
}

QNetworkRequest yygMemberRequest(const QString &url)
{
    return Http::yygRequest(url,
                            HostRoles::url(HostRole::YygMember, QStringLiteral("/UserBuyList.do")),
                            HostRole::YygMember);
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

// Serves both NetEase lists, which differ only in the keys for the share count and the time. Goods
// details sit in a nested "goods" object, the rest in the item itself.
RecordList readNetease(const QByteArray &body, const QString &countKey, const QString &timeKey)
{
    RecordList list;
    const QJsonObject top = Reply::parseObject(body, &list.parsed);
    if (!list.parsed)
        return list;
    const QJsonArray items =
        listUnder(top, QStringLiteral("result"), QStringLiteral("list"), &list);
    for (const QJsonValue &value : items) {
        // An element that is not an object turns into an empty one and still adds a record, so the
        // number of records equals the length of the list in the reply.
        const QJsonObject item = value.toObject();
        const QJsonObject goods = item.value(QStringLiteral("goods")).toObject();
        Record record;
        record.goodsId = number(Reply::integer(goods, QStringLiteral("gid")));
        record.goodsName = goods.value(QStringLiteral("gname")).toString();
        record.buyUnit = Reply::integer64(goods, QStringLiteral("buyUnit"));
        record.period = number(Reply::integer64(item, QStringLiteral("period")));
        record.count = number(Reply::integer64(item, countKey));
        record.luckyCode = item.value(QStringLiteral("luckyCode")).toString();
        record.time = item.value(timeKey).toString();
        record.userName = item.value(QStringLiteral("ownerName")).toString();
        record.ownerId = Reply::integer(item, QStringLiteral("ownerId"));
        list.records.append(record);
    }
    return list;
}

Record yygRecord(const QJsonObject &item)
{
    // luckyCode, buyUnit and ownerId keep their defaults here, so a buyUnit of 0 in a Yyg record
    // means that no unit was read, not that a share costs nothing.
    Record record;
    record.userName = Reply::string(item, QStringLiteral("userName"));
    record.period = Reply::string(item, QStringLiteral("codePeriod"));
    record.count = Reply::string(item, QStringLiteral("buyNum"));
    record.goodsName = Reply::string(item, QStringLiteral("goodsName"));
    record.goodsId = Reply::string(item, QStringLiteral("goodsID"));
    record.time = Reply::string(item, QStringLiteral("codeRTime"));
    record.price = Reply::string(item, QStringLiteral("codePrice"));
    return record;
}

} // namespace

RecordWindow recordWindow(int index, int size)
{
    // With size 20, index 0 gives 1 to 20 and index 1 gives 21 to 40. Only the lower bound gets
    // the + 1; as both bounds are inclusive, neighbouring windows would otherwise share a record.
    return {index * size + 1, (index + 1) * size};
}

int pagesFor(int count)
{
    // Rounds up: 20 records give 2 pages, 21 give 2 + 1 = 3, and 0 gives no page at all.
    return count / 10 + (count % 10 ? 1 : 0);
}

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

QNetworkRequest neteasePurchasePage(int page, int uid, const QString &token, qint64 t)
{
    QNetworkRequest request = Http::desktopRequest(neteasePageUrl(kNeteasePurchases, page, uid) +
                                                   QStringLiteral("&status=9&region=4&token=") +
                                                   token + QStringLiteral("&t=") + number(t));
    // The Referer names the same path on the mobile site, although the request itself goes to the
    // web host.
    request.setRawHeader("Referer",
                         HostRoles::url(HostRole::NeteaseMobileWeb, kNeteasePurchases).toUtf8());
    // Host is set by hand and must name the same role that neteasePageUrl() builds the URL from;
    // change the two together.
    request.setRawHeader("Host", HostRoles::hostHeader(HostRole::NeteaseWeb).toUtf8());
    return request;
}

QNetworkRequest neteaseProfitPage(int page, int uid, int region, const QString &token, qint64 t)
{
    // Uses the same path as the purchase tab, so route() answers NeteasePurchases for both. A
    // receiver that sends both kinds through one session has to tell the replies apart by other
    // means.
    return Http::desktopRequest(
        neteasePageUrl(kNeteasePurchases, page, uid) + QStringLiteral("&status=9&region=") +
        number(region) + QStringLiteral("&token=") + token + QStringLiteral("&t=") + number(t));
}

QNetworkRequest neteaseWinPage(int page, int uid, const QString &token, qint64 t)
{
    return Http::desktopRequest(neteasePageUrl(kNeteaseWins, page, uid) +
                                QStringLiteral("&token=") + token + QStringLiteral("&t=") +
                                number(t));
}

QNetworkRequest yygPurchaseWindow(const RecordWindow &window, qint64 now)
{
    // region=1m selects the span, so both dates stay blank; yygProfitWindow() sends region=c and
    // fills them in.
    return yygMemberRequest(
        yygBuyUrl(window, QStringLiteral("&region=1m&beginTime=&endTime="), now));
}

QDate yygToday()
{
    return ChinaTime::today();
}

QNetworkRequest yygProfitWindow(const RecordWindow &window, const QDate &begin, const QDate &end,
                                qint64 now)
{
    // Months and days are zero-padded, so 5 March 2024 is sent as 2024-03-05. An invalid QDate
    // formats to empty text and leaves its bound blank.
    const QString format = QStringLiteral("yyyy-MM-dd");
    return yygMemberRequest(yygBuyUrl(window,
                                      QStringLiteral("&region=c&beginTime=") +
                                          begin.toString(format) + QStringLiteral("&endTime=") +
                                          end.toString(format),
                                      now));
}

QNetworkRequest yygWinWindow(const RecordWindow &window, qint64 now)
{
    const QString url = HostRoles::url(
        HostRole::YygMobileWeb,
        kYygWins + QStringLiteral("&FIdx=") + number(window.first) + QStringLiteral("&EIdx=") +
            number(window.last) +
            QStringLiteral("&orderState=0&region=1m&beginTime=&endTime=&OrderType=-1&isStat=0") +
            jsonpTail(now));
    return Http::yygRequest(
        url, HostRoles::url(HostRole::YygMobileWeb, QStringLiteral("/member/orderlist.do")),
        HostRole::YygMobileWeb);
}

const QVector<Http::Route<ReplyKind>> &routes()
{
    using R = HostRole;
    using K = ReplyKind;
    // Built on the first call and shared from then on. The first matching row wins, so a prefix
    // that is itself the start of another row's prefix has to stand below that row.
    static const QVector<Http::Route<ReplyKind>> rows = {
        {R::NeteaseWeb, kNeteasePurchases, K::NeteasePurchases},
        // The member centre's action is matched without its last letter, as it always was.
        {R::YygMember, kYygPurchases.chopped(1), K::YygPurchases},
        {R::NeteaseWeb, kNeteaseWins + QStringLiteral("?pageNum="), K::NeteaseWins},
        {R::YygMobileWeb, kYygWins, K::YygWins},
        {R::VendorNeteaseApi, kSalePricePath, K::SalePrices},
    };
    return rows;
}

ReplyKind route(const QString &replyUrl)
{
    return Http::route(replyUrl, routes(), ReplyKind::Other);
}

RecordList readNeteasePurchases(const QByteArray &body)
{
    return readNetease(body, QStringLiteral("num"), QStringLiteral("calcTime"));
}

RecordList readNeteaseWins(const QByteArray &body)
{
    return readNetease(body, QStringLiteral("total"), QStringLiteral("winTime"));
}

RecordList readYygPurchases(const QByteArray &body)
{
    RecordList list;
    const QJsonObject top = Reply::parseJsonp(body, &list.parsed);
    if (!list.parsed)
        return list;
    const QJsonArray items =
        listUnder(top, QStringLiteral("str"), QStringLiteral("listItems"), &list);
    for (const QJsonValue &value : items)
        list.records.append(yygRecord(value.toObject()));
    return list;
}

RecordList readYygWins(const QByteArray &body)
{
    RecordList list;
    const QJsonObject top = Reply::parseJsonp(body, &list.parsed);
    if (!list.parsed)
        return list;
    // The list sits at the top level here, so listUnder() does not apply and hasHolder stays false
    // even for a good reply; callers have to go by `usable`.
    const QJsonValue items = top.value(QStringLiteral("listItems"));
    list.usable = items.isArray();
    for (const QJsonValue &value : items.toArray())
        list.records.append(yygRecord(value.toObject()));
    return list;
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
