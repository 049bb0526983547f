#include "trend/watch/YygWatchSource.h"

#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/PageScanner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

using TrendProtocol::ReplyKind;

namespace YygWatch {

namespace {

const QString kPeriods = QStringLiteral("/JPData?action=getBarcodeRaffListByGoodsID");

} // namespace

QNetworkRequest watchRequest(const QString &goodsId, const QString &unixSeconds)
{
    const QString url =
        HostRoles::url(HostRole::YygWeixin,
                       kPeriods + QStringLiteral("&goodsID=") + goodsId +
                           QStringLiteral("&period=0&FIdx=1&EIdx=2&isCount=0&t=") + unixSeconds);
    return Http::yygRequest(url, HostRoles::url(HostRole::YygWeb, QStringLiteral("/")),
                            HostRole::YygWeixin);
}

QNetworkRequest memberRequest()
{
    return Http::yygRequest(
        HostRoles::url(HostRole::YygMobileWeb, QStringLiteral("/member/")),
        HostRoles::url(HostRole::YygMobileWeb, QStringLiteral("/mycart/index.do")),
        HostRole::YygMobileWeb);
}

QVector<Http::Route<ReplyKind>> routes()
{
    using R = HostRole;
    using K = ReplyKind;
    return {
        {R::YygWeixin, kPeriods, K::WatchPage},
        {R::YygMobileWeb, QStringLiteral("/member/"), K::Balance},
    };
}

QString watchedGoodsId(const QString &replyUrl)
{
    if (replyUrl.startsWith(HostRoles::url(HostRole::YygWeixin, kPeriods)))
        return QUrlQuery(QUrl(replyUrl)).queryItemValue(QStringLiteral("goodsID"));
    return QString();
}

PeriodList readPeriodList(const QByteArray &body)
{
    PeriodList watch;
    QString text = Reply::text(body);
    text.chop(2);
    text += QLatin1Char('}');
    const QJsonObject top = Reply::parseObject(text.toUtf8(), &watch.parsed);
    if (!watch.parsed)
        return watch;
    watch.hasList = top.contains(QStringLiteral("listItems"));
    const QJsonArray items = top.value(QStringLiteral("listItems")).toArray();
    watch.empty = items.isEmpty();
    if (!watch.hasList || watch.empty)
        return watch;
    const QJsonObject first = items.first().toObject();
    watch.period = Reply::integer(first, QStringLiteral("codePeriod"));
    watch.total = Reply::integer(first, QStringLiteral("codeQuantity"));
    watch.sold = Reply::integer(first, QStringLiteral("codeSales"));
    watch.codeId = Reply::integer(first, QStringLiteral("codeID"));
    watch.countsRead = Reply::exactInteger(first, QStringLiteral("codeQuantity")) &&
                       Reply::exactInteger(first, QStringLiteral("codeSales"));
    return watch;
}

Member readMember(const QString &page)
{
    static const PageScanner balance(
        QStringLiteral(".+<li>余额 <span class=\"orange\">￥(.+)</span>"));
    static const PageScanner bonus(
        QStringLiteral(".+<li>可用福分 <span class=\"orange\">(.+)</span></li>"));
    const QString balanceText = balance.capture(page);
    const QString bonusText = bonus.capture(page);
    Member member;
    // Whole yuan, truncated; a number beyond int (converting it would be undefined) is unknown.
    bool read = false;
    const double yuan = balanceText.trimmed().toDouble(&read);
    if (read && yuan > -2147483649.0 && yuan < 2147483648.0)
        member.balance = int(yuan);
    const int points = bonusText.trimmed().toInt(&read);
    if (read)
        member.bonus = points;
    return member;
}

namespace {

// Yyg: the WeChat site's list of the goods' periods; balance and 福分 on one member page.
class YygWatchSource final : public WatchSource
{
public:
    QNetworkRequest watchRequest(const QString &goodsId) const override
    {
        return YygWatch::watchRequest(goodsId, RandomCache::unixSecondsText());
    }

    WatchReading readWatch(const QByteArray &body) const override
    {
        const PeriodList watch = readPeriodList(body);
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

    QString watchedGoodsId(const QString &replyUrl) const override
    {
        return YygWatch::watchedGoodsId(replyUrl);
    }

    BalanceRequests balanceRequests(const QString &, const PlatformSession &) const override
    {
        return {{ReplyKind::Balance, memberRequest()}};
    }

    BalanceReading readBalance(ReplyKind kind, const QByteArray &body) const override
    {
        BalanceReading reading;
        if (kind != ReplyKind::Balance)
            return reading;
        const Member member = readMember(Reply::text(body));
        reading.balance = member.balance;
        reading.bonus = member.bonus;
        return reading;
    }

protected:
    Routes platformRoutes() const override { return YygWatch::routes(); }
};

} // namespace

std::unique_ptr<WatchSource> source()
{
    return std::make_unique<YygWatchSource>();
}

} // namespace YygWatch
