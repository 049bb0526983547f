#include "trend/watch/NeteaseWatchSource.h"

#include "accounts/PlatformSession.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/PageScanner.h"

#include <QDebug>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

using TrendProtocol::ReplyKind;

namespace NeteaseWatch {

namespace {

const QString kDetail = QStringLiteral("/detail/");

// The "result" of a NetEase JSON reply whose "code" is 0; ok is false otherwise.
QJsonObject neteaseResult(const QByteArray &body, bool *ok)
{
    const QJsonObject top = Reply::parseObject(body, ok);
    *ok = *ok && top.contains(QStringLiteral("code")) &&
          Reply::integer(top, QStringLiteral("code")) == 0;
    return top.value(QStringLiteral("result")).toObject();
}

} // namespace

QNetworkRequest watchRequest(const QString &goodsId)
{
    return Http::desktopRequest(
        HostRoles::url(HostRole::NeteaseWeb, kDetail + goodsId + QStringLiteral(".html")));
}

QNetworkRequest moneyRequest(const QString &userId, const QString &token, qint64 t)
{
    return Http::desktopRequest(HostRoles::url(
        HostRole::NeteaseWeb, QStringLiteral("/cashier/money/query.do?pid=") + userId +
                                  QStringLiteral("&ver=0.0.1&token=") + token +
                                  QStringLiteral("&t=") + QString::number(t)));
}

QNetworkRequest redPacketRequest(const QString &token, qint64 t)
{
    return Http::desktopRequest(HostRoles::url(
        HostRole::NeteaseWeb,
        QStringLiteral("/bonus/humlist.do?status=1%2C2%2C3%2C4%2C5%2C6%2C7&pageNum=1&pageSize=1"
                       "&limit30d=1&token=") +
            token + QStringLiteral("&t=") + QString::number(t)));
}

QVector<Http::Route<ReplyKind>> routes()
{
    using R = HostRole;
    using K = ReplyKind;
    return {
        {R::NeteaseWeb, kDetail, K::WatchPage},
        {R::NeteaseWeb, QStringLiteral("/cashier/money/query.do"), K::Balance},
        {R::NeteaseWeb, QStringLiteral("/bonus/humlist.do"), K::Bonus},
    };
}

QString watchedGoodsId(const QString &replyUrl)
{
    const QString detail = HostRoles::url(HostRole::NeteaseWeb, kDetail);
    if (replyUrl.startsWith(detail)) {
        const QString name = replyUrl.mid(detail.size()).section(QLatin1Char('?'), 0, 0);
        return name.endsWith(QLatin1String(".html")) ? name.chopped(5) : QString();
    }
    return QString();
}

bool isUnknownGoodsRedirect(const QString &replyUrl, const QString &target)
{
    if (!replyUrl.startsWith(HostRoles::url(HostRole::NeteaseWeb, kDetail)))
        return false;
    // The Location may be relative ("/").
    const QString absolute = QUrl(replyUrl).resolved(QUrl(target)).toString();
    return absolute.endsWith(HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/")));
}

WatchPage readWatchPage(const QString &page)
{
    // One walk over the page for the five values.
    static const PageScanner scanner(QStringList{
        QStringLiteral(".+period\\s:\\s(.+),"),
        QStringLiteral(".+gname\\s*:\\s*'(.+)',"),
        QStringLiteral(".+<div\\s*class=\"m-detail-main-one-price\">总需人次(.+)</div>"),
        QStringLiteral(".+<div\\s*class=\"m-detail-main-one-remain\">剩余人次(.+)</div>"),
        QStringLiteral(".+totalTimes\\s*:\\s*(.+),"),
    });
    const QStringList values = scanner.captures(page);
    WatchPage watch;
    watch.period = values.at(0);
    watch.goodsName = values.at(1);
    watch.total = values.at(2);
    watch.remaining = values.at(3);
    watch.totalTimes = values.at(4);
    return watch;
}

Amount readMoney(const QByteArray &body)
{
    Amount amount;
    const QJsonObject result = neteaseResult(body, &amount.ok);
    if (amount.ok)
        amount.value = Reply::integer(result, QStringLiteral("coinbalance"));
    return amount;
}

Amount readRedPackets(const QByteArray &body)
{
    Amount amount;
    const QJsonObject result = neteaseResult(body, &amount.ok);
    if (amount.ok)
        amount.value = Reply::integer(result.value(QStringLiteral("cntDetail")).toObject(),
                                      QStringLiteral("8"));
    return amount;
}

namespace {

// NetEase: the goods' detail page; money and red packets asked apart.
class NeteaseWatchSource final : public WatchSource
{
public:
    QNetworkRequest watchRequest(const QString &goodsId) const override
    {
        const QNetworkRequest request = NeteaseWatch::watchRequest(goodsId);
        qDebug().noquote() << LogMask::urlForLog(request.url());
        return request;
    }

    WatchReading readWatch(const QByteArray &body) const override
    {
        const WatchPage watch = readWatchPage(Reply::text(body));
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

    QString watchedGoodsId(const QString &replyUrl) const override
    {
        return NeteaseWatch::watchedGoodsId(replyUrl);
    }

    bool isUnknownGoodsRedirect(const QString &replyUrl, const QString &target) const override
    {
        return NeteaseWatch::isUnknownGoodsRedirect(replyUrl, target);
    }

    BalanceRequests balanceRequests(const QString &userId,
                                    const PlatformSession &session) const override
    {
        const QString token = session.secretCookie(NeteaseLogin::kSessionCookie);
        BalanceRequests requests;
        requests.append(
            {ReplyKind::Balance, moneyRequest(userId, token, RandomCache::seededNumber())});
        requests.append({ReplyKind::Bonus, redPacketRequest(token, RandomCache::seededNumber())});
        return requests;
    }

    BalanceReading readBalance(ReplyKind kind, const QByteArray &body) const override
    {
        BalanceReading reading;
        const Amount amount = kind == ReplyKind::Bonus ? readRedPackets(body) : readMoney(body);
        if (!amount.ok)
            return reading;
        (kind == ReplyKind::Bonus ? reading.bonus : reading.balance) = amount.value;
        return reading;
    }

protected:
    Routes platformRoutes() const override { return NeteaseWatch::routes(); }
};

} // namespace

std::unique_ptr<WatchSource> source()
{
    return std::make_unique<NeteaseWatchSource>();
}

} // namespace NeteaseWatch
