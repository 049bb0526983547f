#include "trend/TrendProtocol.h"

#include "accounts/Platform.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/PageScanner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace TrendProtocol {

const QString kDrawing = QStringLiteral("正在开奖...");

namespace {

const QString kNeteaseDetail = QStringLiteral("/detail/");
const QString kYygPeriods = QStringLiteral("/JPData?action=getBarcodeRaffListByGoodsID");

QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return Reply::numberText(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

} // namespace

QNetworkRequest neteaseWatchRequest(const QString &goodsId)
{
    return Http::desktopRequest(
        HostRoles::url(HostRole::NeteaseWeb, kNeteaseDetail + goodsId + QStringLiteral(".html")));
}

QNetworkRequest yygWatchRequest(const QString &goodsId, const QString &unixSeconds)
{
    const QString url =
        HostRoles::url(HostRole::YygWeixin,
                       kYygPeriods + QStringLiteral("&goodsID=") + goodsId +
                           QStringLiteral("&period=0&FIdx=1&EIdx=2&isCount=0&t=") + unixSeconds);
    return Http::yygRequest(url, HostRoles::url(HostRole::YygWeb, QStringLiteral("/")),
                            HostRole::YygWeixin);
}

QNetworkRequest chartRequest(Platform platform, const QString &goodsId, int periodCount,
                             const QString &unixSeconds)
{
    const PlatformInfo &info = platformInfo(platform);
    QString query = QStringLiteral("/?") + info.goodsIdParam + QLatin1Char('=') + goodsId +
                    QStringLiteral("&num=") + QString::number(periodCount);
    if (info.chartStamped)
        query += QStringLiteral("&t=") + unixSeconds;
    return Http::desktopRequest(HostRoles::url(info.dataRole, query));
}

QNetworkRequest goodsNameRequest(const QString &goodsId, int periodCount)
{
    return Http::desktopRequest(HostRoles::url(
        HostRole::VendorYygApi, QStringLiteral("/?goodsList&goodsid=") + goodsId +
                                    QStringLiteral("&num=") + QString::number(periodCount)));
}

QNetworkRequest neteaseMoneyRequest(const QString &userId, const QString &token, qint64 t)
{
    return Http::desktopRequest(HostRoles::url(
        HostRole::NeteaseWeb, QStringLiteral("/cashier/money/query.do?pid=") + userId +
                                  QStringLiteral("&ver=0.0.1&token=") + token +
                                  QStringLiteral("&t=") + QString::number(t)));
}

QNetworkRequest neteaseRedPacketRequest(const QString &token, qint64 t)
{
    return Http::desktopRequest(HostRoles::url(
        HostRole::NeteaseWeb,
        QStringLiteral("/bonus/humlist.do?status=1%2C2%2C3%2C4%2C5%2C6%2C7&pageNum=1&pageSize=1"
                       "&limit30d=1&token=") +
            token + QStringLiteral("&t=") + QString::number(t)));
}

QNetworkRequest yygMemberRequest()
{
    return Http::yygRequest(
        HostRoles::url(HostRole::YygMobileWeb, QStringLiteral("/member/")),
        HostRoles::url(HostRole::YygMobileWeb, QStringLiteral("/mycart/index.do")),
        HostRole::YygMobileWeb);
}

const QVector<Http::Route<ReplyKind>> &routes()
{
    using R = HostRole;
    using K = ReplyKind;
    static const QVector<Http::Route<ReplyKind>> rows = {
        {R::NeteaseWeb, kNeteaseDetail, K::WatchPage},
        {R::YygWeixin, kYygPeriods, K::WatchPage},
        {R::VendorNeteaseData, QStringLiteral("/?goodsid="), K::Chart},
        {R::VendorYygApi, QStringLiteral("/?goodsID="), K::Chart},
        {R::VendorYygApi, QStringLiteral("/?goodsList&goodsid="), K::GoodsName},
        {R::YygMobileWeb, QStringLiteral("/member/"), K::Balance},
        {R::NeteaseWeb, QStringLiteral("/cashier/money/query.do"), K::Balance},
        {R::NeteaseWeb, QStringLiteral("/bonus/humlist.do"), K::RedPackets},
    };
    return rows;
}

ReplyKind route(const QString &replyUrl)
{
    return Http::route(replyUrl, routes(), ReplyKind::Other);
}

QString watchedGoodsId(const QString &replyUrl)
{
    const QString detail = HostRoles::url(HostRole::NeteaseWeb, kNeteaseDetail);
    if (replyUrl.startsWith(detail)) {
        const QString name = replyUrl.mid(detail.size()).section(QLatin1Char('?'), 0, 0);
        return name.endsWith(QLatin1String(".html")) ? name.chopped(5) : QString();
    }
    if (replyUrl.startsWith(HostRoles::url(HostRole::YygWeixin, kYygPeriods)))
        return QUrlQuery(QUrl(replyUrl)).queryItemValue(QStringLiteral("goodsID"));
    return QString();
}

bool isUnknownGoodsRedirect(const QString &replyUrl, const QString &target)
{
    if (!replyUrl.startsWith(HostRoles::url(HostRole::NeteaseWeb, kNeteaseDetail)))
        return false;
    // The Location may be relative ("/").
    const QString absolute = QUrl(replyUrl).resolved(QUrl(target)).toString();
    return absolute.endsWith(HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/")));
}

NeteaseWatch readNeteaseWatch(const QString &page)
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
    NeteaseWatch watch;
    watch.period = values.at(0);
    watch.goodsName = values.at(1);
    watch.total = values.at(2);
    watch.remaining = values.at(3);
    watch.totalTimes = values.at(4);
    return watch;
}

YygWatch readYygWatch(const QByteArray &body)
{
    YygWatch watch;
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

GoodsName readGoodsName(const QByteArray &body)
{
    bool ok = false;
    const QJsonObject top = Reply::parseObject(body, &ok);
    const QJsonArray lists = top.value(QStringLiteral("Lists")).toArray();
    GoodsName result;
    if (!ok || lists.isEmpty())
        return result;
    result.found = true;
    result.name = Reply::string(lists.first().toObject(), QStringLiteral("goodsSName"));
    return result;
}

namespace {

// The "result" of a NetEase JSON reply whose "code" is 0; ok is false otherwise.
QJsonObject neteaseResult(const QByteArray &body, bool *ok)
{
    const QJsonObject top = Reply::parseObject(body, ok);
    *ok = *ok && top.contains(QStringLiteral("code")) &&
          Reply::integer(top, QStringLiteral("code")) == 0;
    return top.value(QStringLiteral("result")).toObject();
}

} // namespace

Amount readNeteaseMoney(const QByteArray &body)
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

YygMember readYygMember(const QString &page)
{
    static const PageScanner balance(
        QStringLiteral(".+<li>余额 <span class=\"orange\">￥(.+)</span>"));
    static const PageScanner bonus(
        QStringLiteral(".+<li>可用福分 <span class=\"orange\">(.+)</span></li>"));
    const QString balanceText = balance.capture(page);
    const QString bonusText = bonus.capture(page);
    YygMember member;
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

ChartReply readChart(Platform platform, const QByteArray &body)
{
    ChartReply reply;
    const QJsonObject top = Reply::parseObject(body, &reply.parsed);
    if (!reply.parsed)
        return reply;
    reply.hasLists = top.contains(QStringLiteral("Lists"));
    const QJsonValue lists = top.value(QStringLiteral("Lists"));
    reply.isArray = lists.isArray();
    if (!reply.isArray)
        return reply;
    const QJsonArray array = lists.toArray();
    const DrawKeys &keys = platformInfo(platform).draws;
    for (int i = array.size() - 1; i >= 0; --i) {
        const QJsonObject item = array.at(i).toObject();
        ChartPeriod period;
        period.luckyPos = Reply::integer(item, QStringLiteral("luckyPos"));
        period.period = keys.periodAsNumber ? QString::number(Reply::integer(item, keys.period))
                                            : jsonText(item.value(keys.period));
        period.buyCount = QString::number(Reply::integer(item, keys.buyCount));
        period.winner = Reply::string(item, keys.winner);
        if (!keys.total.isEmpty())
            period.total = Reply::integer(item, keys.total);
        period.drawing = keys.pendingByPosition ? period.luckyPos == 0
                                                : Reply::integer(item, keys.luckyCode) == 0;
        if (period.drawing) {
            period.winner = kDrawing;
            period.buyCount.clear();
        }
        reply.periods.append(period);
    }
    return reply;
}

int zoneOf(int position, int total)
{
    const int width = total / 5;
    if (width == 0)
        return -1;
    const int zone = qMin(position / width, 4);
    return zone < 0 ? -1 : zone;
}

void countZone(std::array<int, 5> &zones, int position, int total)
{
    const int zone = zoneOf(position, total);
    if (zone >= 0)
        ++zones[size_t(zone)];
}

QString categoryLabel(const QString &period)
{
    if (period.size() < 6)
        return QStringLiteral("%1").arg(period.toInt(), 6, 10, QLatin1Char('0'));
    return period;
}

QString statusLine(const ChartPeriod &period)
{
    if (period.drawing)
        return QStringLiteral("%1期：%2")
            .arg(period.period.toHtmlEscaped(), period.winner.toHtmlEscaped());
    return QStringLiteral("<b>%1期获奖者: %2 (购买%3次)</b>")
        .arg(period.period.toHtmlEscaped(), period.winner.toHtmlEscaped(),
             period.buyCount.toHtmlEscaped());
}

} // namespace TrendProtocol
