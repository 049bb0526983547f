#pragma once

#include "trend/WatchSource.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

// Yyg's watch requests and readers: the WeChat site's list of the goods' periods,
// balance and 福分 on one member page. Requests in, values out.
namespace YygWatch {

// The WeChat site's list of the goods' periods, Yyg browser headers.
QNetworkRequest watchRequest(const QString &goodsId, const QString &unixSeconds);
// Balance and 福分: the mobile member page.
QNetworkRequest memberRequest();

// The tracker's rows for Yyg's replies, in their first-match order: the period
// list, the member page.
QVector<Http::Route<TrendProtocol::ReplyKind>> routes();

// The goods ID a period-list URL asks for: its "goodsID"; empty for any other URL.
QString watchedGoodsId(const QString &replyUrl);

struct PeriodList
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
PeriodList readPeriodList(const QByteArray &body);

// Each value is unknown when the page lacks it or it is no number: never 0 in its place.
struct Member
{
    std::optional<int> balance; // whole yuan, truncated
    std::optional<int> bonus;   // 福分
    bool ok() const { return balance || bonus; }
};
Member readMember(const QString &page);

// The tracker's source for the platform (WatchSource::of's row).
std::unique_ptr<WatchSource> source();

} // namespace YygWatch
