#pragma once

#include "accounts/Platform.h"
#include "shell/core/HttpConventions.h"

#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

// What the trend window sends on each tick and how it reads the answers: the
// watch page of either platform, the vendor's list of recent draws, the goods
// name, balance and red packets. Requests in, values out; no widgets and no
// network access of its own.
namespace TrendProtocol {

// ---- requests ----

// NetEase: NeteaseWeb "/detail/<goods>.html", desktop headers.
QNetworkRequest neteaseWatchRequest(const QString &goodsId);
// Yyg: the WeChat site's list of the goods' periods, Yyg browser headers.
QNetworkRequest yygWatchRequest(const QString &goodsId, const QString &unixSeconds);
// The vendor's recent draws of the goods: NetEase on port 60001, Yyg on 60000.
QNetworkRequest chartRequest(Platform platform, const QString &goodsId, int periodCount,
                             const QString &unixSeconds);
// The goods name, always from the Yyg data service.
QNetworkRequest goodsNameRequest(const QString &goodsId, int periodCount);
// NetEase balance and red packets; `t` is the random cache number.
QNetworkRequest neteaseMoneyRequest(const QString &userId, const QString &token, qint64 t);
QNetworkRequest neteaseRedPacketRequest(const QString &token, qint64 t);
// Yyg balance and 福分: the mobile member page.
QNetworkRequest yygMemberRequest();

// ---- reply routing ----

enum class ReplyKind
{
    WatchPage,
    Chart,
    GoodsName,
    Balance,
    RedPackets,
    Other,
};
// For sets of reply kinds.
inline uint qHash(ReplyKind kind, uint seed = 0)
{
    return ::qHash(int(kind), seed);
}

// First prefix the reply URL starts with, in this order: the NetEase detail
// page, the Yyg period list, the two chart queries, the goods name, the two
// balance queries, the red packets.
ReplyKind route(const QString &replyUrl);
// The table route() reads.
const QVector<Http::Route<ReplyKind>> &routes();

// The goods ID a watch-page URL asks for: the NetEase detail page's name, the
// Yyg period list's "goodsID"; empty for any other URL.
QString watchedGoodsId(const QString &replyUrl);

// A NetEase detail page that redirects to the site's root names no goods.
bool isUnknownGoodsRedirect(const QString &replyUrl, const QString &target);

// ---- watch pages ----

// The five values of a NetEase detail page, each empty when its pattern does not match.
struct NeteaseWatch
{
    QString period;
    QString goodsName;
    QString total;      // "总需人次" block
    QString remaining;  // "剩余人次" block
    QString totalTimes; // the script's totalTimes, which the chart uses
};
NeteaseWatch readNeteaseWatch(const QString &page);

struct YygWatch
{
    bool parsed = false;
    bool hasList = false; // false: the goods does not exist
    bool empty = true;    // an empty list: nothing to show
    int period = 0;
    int total = 0;
    int sold = 0;
    int codeId = 0;
    bool countsRead = false; // total and sold were numbers, not missing or garbled
};
// The reply is a JSON object followed by one character (";"): the last two
// characters are replaced by "}" before parsing.
YygWatch readYygWatch(const QByteArray &body);

// ---- goods name, balance, red packets ----

struct GoodsName
{
    bool found = false;
    QString name;
};
GoodsName readGoodsName(const QByteArray &body);

struct Amount
{
    bool ok = false;
    int value = 0;
};
// "/cashier/money/query.do": code 0 and result.coinbalance.
Amount readNeteaseMoney(const QByteArray &body);
// "/bonus/humlist.do": code 0 and result.cntDetail."8".
Amount readRedPackets(const QByteArray &body);

// Each value is unknown when the page lacks it or it is no number: never 0 in its place.
struct YygMember
{
    std::optional<int> balance; // whole yuan, truncated
    std::optional<int> bonus;   // 福分
    bool ok() const { return balance || bonus; }
};
YygMember readYygMember(const QString &page);

// ---- chart data ----

struct ChartPeriod
{
    QString period;
    QString winner;   // "正在开奖..." while the draw runs
    QString buyCount; // empty while the draw runs
    int luckyPos = 0;
    int total = 0; // Yyg "codePrice"; 0 for NetEase (the watch page knows it)
    bool drawing = false;
};

struct ChartReply
{
    bool parsed = false;
    bool hasLists = false;
    bool isArray = false;
    // In chart order: index k is drawn at X position k, the newest period last.
    QVector<ChartPeriod> periods;
};
ChartReply readChart(Platform platform, const QByteArray &body);

extern const QString kDrawing; // "正在开奖..."

// The zone 0..4 ("开头" … "尾巴") of a winning position; -1 when the total is below 5.
int zoneOf(int position, int total);
// One winning position counted into the five zones "开头" … "尾巴".
void countZone(std::array<int, 5> &zones, int position, int total);
// Periods under six characters are padded to six digits.
QString categoryLabel(const QString &period);
// The status line for the newest listed period.
QString statusLine(const ChartPeriod &period);

} // namespace TrendProtocol
