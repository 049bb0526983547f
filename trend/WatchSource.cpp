#include "trend/WatchSource.h"

#include "accounts/PlatformSession.h"
#include "shell/core/LogMask.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>

using TrendProtocol::ReplyKind;

namespace {

// NetEase: the goods' detail page; money and red packets asked apart.
class NeteaseWatchSource final : public WatchSource
{
public:
    QNetworkRequest watchRequest(const QString &goodsId) const override
    {
        const QNetworkRequest request = TrendProtocol::neteaseWatchRequest(goodsId);
        qDebug().noquote() << LogMask::urlForLog(request.url());
        return request;
    }

    WatchReading readWatch(const QByteArray &body) const override
    {
        const TrendProtocol::NeteaseWatch watch =
            TrendProtocol::readNeteaseWatch(Reply::text(body));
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

    BalanceRequests balanceRequests(const QString &userId,
                                    const PlatformSession &session) const override
    {
        const QString token = session.neteaseToken();
        BalanceRequests requests;
        requests.append({ReplyKind::Balance, TrendProtocol::neteaseMoneyRequest(
                                                 userId, token, RandomCache::seededNumber())});
        requests.append({ReplyKind::RedPackets, TrendProtocol::neteaseRedPacketRequest(
                                                    token, RandomCache::seededNumber())});
        return requests;
    }

    BalanceReading readBalance(ReplyKind kind, const QByteArray &body) const override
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
};

// Yyg: the WeChat site's list of the goods' periods; balance and 福分 on one member page.
class YygWatchSource final : public WatchSource
{
public:
    QNetworkRequest watchRequest(const QString &goodsId) const override
    {
        return TrendProtocol::yygWatchRequest(goodsId, RandomCache::unixSecondsText());
    }

    WatchReading readWatch(const QByteArray &body) const override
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

    BalanceRequests balanceRequests(const QString &, const PlatformSession &) const override
    {
        return {{ReplyKind::Balance, TrendProtocol::yygMemberRequest()}};
    }

    BalanceReading readBalance(ReplyKind kind, const QByteArray &body) const override
    {
        BalanceReading reading;
        if (kind != ReplyKind::Balance)
            return reading;
        const TrendProtocol::YygMember member = TrendProtocol::readYygMember(Reply::text(body));
        reading.balance = member.balance;
        reading.bonus = member.bonus;
        return reading;
    }
};

} // namespace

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
