#pragma once

#include "accounts/Platform.h"
#include "shell/core/HttpConventions.h"

#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QString>
#include <QVector>

#include <array>

// What the trend window asks the vendor and how it reads the answers, the same
// for every platform: the list of recent draws and the goods name, the kinds of
// reply a tick brings and the chart's counting. Each platform's watch page and
// balance are its WatchSource's (trend/watch/). Requests in, values out; no widgets
// and no network access of its own.
namespace TrendProtocol {

// ---- requests ----

// The vendor's recent draws of the goods, from the platform's data service (its
// descriptor's role, goods-id name and time stamp).
QNetworkRequest chartRequest(Platform platform, const QString &goodsId, int periodCount,
                             const QString &unixSeconds);
// The goods name, always from the Yyg data service.
QNetworkRequest goodsNameRequest(const QString &goodsId, int periodCount);

// ---- reply routing ----

enum class ReplyKind
{
    WatchPage,
    Chart,
    GoodsName,
    Balance,
    Bonus, // where the platform asks it apart from the balance
    Other,
};
// For sets of reply kinds.
inline uint qHash(ReplyKind kind, uint seed = 0)
{
    return ::qHash(int(kind), seed);
}

// The vendor's rows, which every platform's tracker routes with: the chart query of
// each platform's data service, in descriptor order, then the goods name.
const QVector<Http::Route<ReplyKind>> &routes();
// The first of those rows the reply URL starts with (a tracker without a platform).
ReplyKind route(const QString &replyUrl);

// ---- goods name ----

struct GoodsName
{
    bool found = false;
    QString name;
};
GoodsName readGoodsName(const QByteArray &body);

// ---- chart data ----

struct ChartPeriod
{
    QString period;
    QString winner;   // "正在开奖..." while the draw runs
    QString buyCount; // empty while the draw runs
    int luckyPos = 0;
    int total = 0; // the price, where the list carries it; else 0 (the watch page knows it)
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
