#include "records/source/NeteaseRecordSource.h"

#include "accounts/PlatformSession.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"

#include <QJsonArray>

using namespace RecordsProtocol;

namespace NeteaseRecords {

namespace {

const QString kPurchases = QStringLiteral("/user/duobaoRecord/get.do");
const QString kWins = QStringLiteral("/user/win/get.do");

// The query both lists share up to the user id.
QString pageUrl(const QString &path, int page, int uid)
{
    return HostRoles::url(HostRole::NeteaseWeb, path + QStringLiteral("?pageNum=") +
                                                    QString::number(page) +
                                                    QStringLiteral("&pageSize=10&totalCnt=0&cid=") +
                                                    QString::number(uid));
}

RecordList readList(const QByteArray &body, const QString &countKey, const QString &timeKey)
{
    RecordList list;
    const QJsonObject top = Reply::parseObject(body, &list.parsed);
    if (!list.parsed)
        return list;
    const QJsonArray items =
        listUnder(top, QStringLiteral("result"), QStringLiteral("list"), &list);
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject goods = item.value(QStringLiteral("goods")).toObject();
        Record record;
        record.goodsId = QString::number(Reply::integer(goods, QStringLiteral("gid")));
        record.goodsName = goods.value(QStringLiteral("gname")).toString();
        record.buyUnit = Reply::integer64(goods, QStringLiteral("buyUnit"));
        record.period = QString::number(Reply::integer64(item, QStringLiteral("period")));
        record.count = QString::number(Reply::integer64(item, countKey));
        record.luckyCode = item.value(QStringLiteral("luckyCode")).toString();
        record.time = item.value(timeKey).toString();
        record.userName = item.value(QStringLiteral("ownerName")).toString();
        record.ownerId = Reply::integer(item, QStringLiteral("ownerId"));
        list.records.append(record);
    }
    return list;
}

} // namespace

int pagesFor(int count)
{
    return count / 10 + (count % 10 ? 1 : 0);
}

QNetworkRequest purchasePage(int page, int uid, const QString &token, qint64 t)
{
    QNetworkRequest request = Http::desktopRequest(
        pageUrl(kPurchases, page, uid) + QStringLiteral("&status=9&region=4&token=") + token +
        QStringLiteral("&t=") + QString::number(t));
    request.setRawHeader("Referer",
                         HostRoles::url(HostRole::NeteaseMobileWeb, kPurchases).toUtf8());
    request.setRawHeader("Host", HostRoles::hostHeader(HostRole::NeteaseWeb).toUtf8());
    return request;
}

QNetworkRequest profitPage(int page, int uid, int region, const QString &token, qint64 t)
{
    return Http::desktopRequest(pageUrl(kPurchases, page, uid) +
                                QStringLiteral("&status=9&region=") + QString::number(region) +
                                QStringLiteral("&token=") + token + QStringLiteral("&t=") +
                                QString::number(t));
}

QNetworkRequest winPage(int page, int uid, const QString &token, qint64 t)
{
    return Http::desktopRequest(pageUrl(kWins, page, uid) + QStringLiteral("&token=") + token +
                                QStringLiteral("&t=") + QString::number(t));
}

RecordList readPurchases(const QByteArray &body)
{
    return readList(body, QStringLiteral("num"), QStringLiteral("calcTime"));
}

RecordList readWins(const QByteArray &body)
{
    return readList(body, QStringLiteral("total"), QStringLiteral("winTime"));
}

} // namespace NeteaseRecords

QVector<QNetworkRequest> NeteaseRecordSource::window(List list, int count, int index, int uid,
                                                     const PlatformSession &session) const
{
    QVector<QNetworkRequest> requests;
    if (index > 0)
        return requests;
    const QString token = session.secretCookie(NeteaseLogin::kSessionCookie);
    for (int page = 1; page <= NeteaseRecords::pagesFor(count); ++page) {
        const qint64 t = RandomCache::seededNumber();
        requests.append(list == List::Purchases ? NeteaseRecords::purchasePage(page, uid, token, t)
                                                : NeteaseRecords::winPage(page, uid, token, t));
    }
    return requests;
}

QNetworkRequest NeteaseRecordSource::profitPage(int page, int range, int uid,
                                                const PlatformSession &session) const
{
    return NeteaseRecords::profitPage(page, uid, range,
                                      session.secretCookie(NeteaseLogin::kSessionCookie),
                                      RandomCache::seededNumber());
}

QNetworkRequest NeteaseRecordSource::newestPurchases(int uid, const PlatformSession &session) const
{
    return NeteaseRecords::purchasePage(1, uid, session.secretCookie(NeteaseLogin::kSessionCookie),
                                        RandomCache::seededNumber());
}

const QVector<Http::Route<ReplyKind>> &NeteaseRecordSource::routes() const
{
    static const QVector<Http::Route<ReplyKind>> rows = {
        {HostRole::NeteaseWeb, NeteaseRecords::kPurchases, ReplyKind::Purchases},
        {HostRole::NeteaseWeb, NeteaseRecords::kWins + QStringLiteral("?pageNum="),
         ReplyKind::Wins},
    };
    return rows;
}

RecordList NeteaseRecordSource::read(List list, const QByteArray &body) const
{
    return list == List::Purchases ? NeteaseRecords::readPurchases(body)
                                   : NeteaseRecords::readWins(body);
}

RecordSource::ProfitShare NeteaseRecordSource::profitShare(const Record &record, int uid,
                                                           const QString &) const
{
    return {record.buyUnit, record.ownerId == uid};
}
