#pragma once

#include "trend/WatchSource.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QVector>

#include <memory>

// NetEase's watch requests and readers: the goods' detail page, money and red
// packets asked apart. Requests in, values out.
namespace NeteaseWatch {

// NeteaseWeb "/detail/<goods>.html", desktop headers.
QNetworkRequest watchRequest(const QString &goodsId);
// Balance and red packets; `t` is the random cache number.
QNetworkRequest moneyRequest(const QString &userId, const QString &token, qint64 t);
QNetworkRequest redPacketRequest(const QString &token, qint64 t);

// The tracker's rows for NetEase's replies, in their first-match order: the
// detail page, the balance, the red packets.
QVector<Http::Route<TrendProtocol::ReplyKind>> routes();

// The goods ID a detail-page URL asks for: the page's name; empty for any other URL.
QString watchedGoodsId(const QString &replyUrl);

// A detail page that redirects to the site's root names no goods.
bool isUnknownGoodsRedirect(const QString &replyUrl, const QString &target);

// The five values of a detail page, each empty when its pattern does not match.
struct WatchPage
{
    QString period;
    QString goodsName;
    QString total;      // "总需人次" block
    QString remaining;  // "剩余人次" block
    QString totalTimes; // the script's totalTimes, which the chart uses
};
WatchPage readWatchPage(const QString &page);

struct Amount
{
    bool ok = false;
    int value = 0;
};
// "/cashier/money/query.do": code 0 and result.coinbalance.
Amount readMoney(const QByteArray &body);
// "/bonus/humlist.do": code 0 and result.cntDetail."8".
Amount readRedPackets(const QByteArray &body);

// The tracker's source for the platform (WatchSource::of's row).
std::unique_ptr<WatchSource> source();

} // namespace NeteaseWatch
