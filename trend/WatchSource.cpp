#include "trend/WatchSource.h"

#include "accounts/PlatformSession.h"
#include "shell/core/LogMask.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>

using TrendProtocol::ReplyKind;

std::unique_ptr<WatchSource> WatchSource::of(Platform platform)
{
    switch (platform) {
    case Platform::Netease:
        return std::make_unique<NeteaseWatchSource>();
    case Platform::Yyg:
        return std::make_unique<YygWatchSource>();
    }
    return nullptr;
}

QNetworkRequest NeteaseWatchSource::watchRequest(const QString &goodsId) const
{
    const QNetworkRequest request = TrendProtocol::neteaseWatchRequest(goodsId);
    qDebug().noquote() << LogMask::urlForLog(request.url());
    return request;
}

WatchReading NeteaseWatchSource::readWatch(const QByteArray &body) const
{
    const TrendProtocol::NeteaseWatch watch = TrendProtocol::readNeteaseWatch(Reply::text(body));
    WatchReading reading;
    // A page without a period (cut short, under maintenance) is no watch page: read as
    // period 0 it would count as a new period and arm every rule again.
    bool read = false;
    reading.period = watch.period.trimmed().toInt(&read);
    if (!read || reading.period <= 0)
        return WatchReading();
    reading.kind = WatchReading::Kind::Period;
    reading.periodText = watch.period;
    reading.goodsName = watch.goodsName;
    // The chart and the purchase count in the script's totalTimes, not the shown total.
    reading.totalText = watch.totalTimes.trimmed();
    reading.total = watch.total;
    reading.remaining = watch.remaining;
    reading.onSale = !watch.total.isEmpty();
    bool totalRead = false;
    bool remainingRead = false;
    reading.shares = watch.total.trimmed().toInt(&totalRead);
    reading.sold = reading.shares - watch.remaining.trimmed().toInt(&remainingRead);
    reading.countsRead = totalRead && remainingRead;
    return reading;
}

QVector<QPair<ReplyKind, QNetworkRequest>>
NeteaseWatchSource::balanceRequests(const QString &userId, const PlatformSession &session) const
{
    const QString token = session.neteaseToken();
    QVector<QPair<ReplyKind, QNetworkRequest>> requests;
    requests.append({ReplyKind::Balance, TrendProtocol::neteaseMoneyRequest(
                                             userId, token, RandomCache::seededNumber())});
    requests.append({ReplyKind::RedPackets,
                     TrendProtocol::neteaseRedPacketRequest(token, RandomCache::seededNumber())});
    return requests;
}

BalanceReading NeteaseWatchSource::readBalance(ReplyKind kind, const QByteArray &body) const
{
    BalanceReading reading;
    const TrendProtocol::Amount amount = kind == ReplyKind::RedPackets
                                             ? TrendProtocol::readRedPackets(body)
                                             : TrendProtocol::readNeteaseMoney(body);
    if (!amount.ok)
        return reading;
    (kind == ReplyKind::RedPackets ? reading.bonus : reading.balance) = amount.value;
    return reading;
}

QNetworkRequest YygWatchSource::watchRequest(const QString &goodsId) const
{
    return TrendProtocol::yygWatchRequest(goodsId, RandomCache::unixSecondsText());
}

WatchReading YygWatchSource::readWatch(const QByteArray &body) const
{
    const TrendProtocol::YygWatch watch = TrendProtocol::readYygWatch(body);
    WatchReading reading;
    if (!watch.parsed)
        return reading;
    if (!watch.hasList) {
        reading.kind = WatchReading::Kind::UnknownGoods;
        return reading;
    }
    if (watch.empty)
        return reading;
    reading.kind = WatchReading::Kind::Period;
    reading.period = watch.period;
    reading.periodText = QString::number(watch.period);
    reading.totalText = QString::number(watch.total);
    reading.total = reading.totalText;
    reading.remaining = QString::number(watch.total - watch.sold);
    reading.onSale = true;
    reading.sold = watch.sold;
    reading.shares = watch.total;
    reading.countsRead = watch.countsRead;
    reading.codeId = QString::number(watch.codeId);
    reading.codeMissing = watch.codeId == 0;
    reading.soldNeverFalls = true;
    return reading;
}

QVector<QPair<ReplyKind, QNetworkRequest>>
YygWatchSource::balanceRequests(const QString &, const PlatformSession &) const
{
    return {{ReplyKind::Balance, TrendProtocol::yygMemberRequest()}};
}

BalanceReading YygWatchSource::readBalance(ReplyKind kind, const QByteArray &body) const
{
    BalanceReading reading;
    if (kind != ReplyKind::Balance)
        return reading;
    const TrendProtocol::YygMember member = TrendProtocol::readYygMember(Reply::text(body));
    if (!member.ok)
        return reading;
    reading.balance = member.balance;
    reading.bonus = member.bonus;
    return reading;
}
