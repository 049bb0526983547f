#include "records/source/YygRecordSource.h"

#include "shell/core/ChinaTime.h"
#include "shell/core/ClientClock.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>
#include <QJsonArray>
#include <QUrlQuery>

using namespace RecordsProtocol;

namespace YygRecords {

namespace {

const QString kPurchases = QStringLiteral("/JPData?action=getMemberCenterBuyMessage");
const QString kWins = QStringLiteral("/JPData?action=getMemberCenterUserWinList");

// The member centre gives this many of the newest purchases.
const int kNewestPurchases = 20;

// "&fun=jsonp<now-9>&_=<now>": the callback the member centre answers with.
QString jsonpTail(qint64 now)
{
    return QStringLiteral("&isCount=1&fun=jsonp") + QString::number(now - 9) +
           QStringLiteral("&_=") + QString::number(now);
}

QString buyUrl(const RecordWindow &window, const QString &range, qint64 now)
{
    return HostRoles::url(HostRole::YygMember,
                          kPurchases + QStringLiteral("&FIdx=") + QString::number(window.first) +
                              QStringLiteral("&EIdx=") + QString::number(window.last) +
                              QStringLiteral("&state=-1") + range + QStringLiteral("&keyWords=") +
                              jsonpTail(now));
}

QNetworkRequest memberRequest(const QString &url)
{
    return Http::yygRequest(url,
                            HostRoles::url(HostRole::YygMember, QStringLiteral("/UserBuyList.do")),
                            HostRole::YygMember);
}

Record readRecord(const QJsonObject &item)
{
    Record record;
    record.userName = Reply::string(item, QStringLiteral("userName"));
    record.period = Reply::string(item, QStringLiteral("codePeriod"));
    record.count = Reply::string(item, QStringLiteral("buyNum"));
    record.goodsName = Reply::string(item, QStringLiteral("goodsName"));
    record.goodsId = Reply::string(item, QStringLiteral("goodsID"));
    record.time = Reply::string(item, QStringLiteral("codeRTime"));
    record.price = Reply::string(item, QStringLiteral("codePrice"));
    return record;
}

} // namespace

RecordWindow recordWindow(int index, int size)
{
    return {index * size + 1, (index + 1) * size};
}

QNetworkRequest purchaseWindow(const RecordWindow &window, qint64 now)
{
    return memberRequest(buyUrl(window, QStringLiteral("&region=1m&beginTime=&endTime="), now));
}

QDate today()
{
    return ChinaTime::today();
}

QNetworkRequest profitWindow(const RecordWindow &window, const QDate &begin, const QDate &end,
                             qint64 now)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    return memberRequest(buyUrl(window,
                                QStringLiteral("&region=c&beginTime=") + begin.toString(format) +
                                    QStringLiteral("&endTime=") + end.toString(format),
                                now));
}

QNetworkRequest winWindow(const RecordWindow &window, qint64 now)
{
    const QString url = HostRoles::url(
        HostRole::YygMobileWeb,
        kWins + QStringLiteral("&FIdx=") + QString::number(window.first) +
            QStringLiteral("&EIdx=") + QString::number(window.last) +
            QStringLiteral("&orderState=0&region=1m&beginTime=&endTime=&OrderType=-1&isStat=0") +
            jsonpTail(now));
    return Http::yygRequest(
        url, HostRoles::url(HostRole::YygMobileWeb, QStringLiteral("/member/orderlist.do")),
        HostRole::YygMobileWeb);
}

RecordList readPurchases(const QByteArray &body)
{
    RecordList list;
    const QJsonObject top = Reply::parseJsonp(body, &list.parsed);
    if (!list.parsed)
        return list;
    const QJsonArray items =
        listUnder(top, QStringLiteral("str"), QStringLiteral("listItems"), &list);
    for (const QJsonValue &value : items)
        list.records.append(readRecord(value.toObject()));
    return list;
}

RecordList readWins(const QByteArray &body)
{
    RecordList list;
    const QJsonObject top = Reply::parseJsonp(body, &list.parsed);
    if (!list.parsed)
        return list;
    const QJsonValue items = top.value(QStringLiteral("listItems"));
    list.usable = items.isArray();
    for (const QJsonValue &value : items.toArray())
        list.records.append(readRecord(value.toObject()));
    return list;
}

} // namespace YygRecords

using namespace YygRecords;

QVector<QNetworkRequest> YygRecordSource::window(List list, int count, int index, int,
                                                 const PlatformSession &) const
{
    // "全部" walks windows of 20; a count asks one window of that size.
    const RecordWindow window = count == 0 ? recordWindow(index) : RecordWindow{1, count};
    const qint64 now = ClientClock::nowSecs();
    return {list == List::Purchases ? purchaseWindow(window, now) : winWindow(window, now)};
}

bool YygRecordSource::goesOn(List list, int count, int index, const QUrl &answered) const
{
    // Only the answer to the window asked last goes on, once.
    return list == List::Wins && count == 0 &&
           QUrlQuery(answered).queryItemValue(QStringLiteral("FIdx")).toInt() ==
               recordWindow(index).first;
}

QNetworkRequest YygRecordSource::profitPage(int page, int range, int, const PlatformSession &) const
{
    const QDate day = today();
    const QNetworkRequest request =
        profitWindow(recordWindow(page - 1), day.addDays(-range), day, ClientClock::nowSecs());
    qDebug().noquote() << "start=" << recordWindow(page - 1).first;
    return request;
}

QNetworkRequest YygRecordSource::newestPurchases(int, const PlatformSession &) const
{
    return purchaseWindow(RecordWindow{1, kNewestPurchases}, ClientClock::nowSecs());
}

const QVector<Http::Route<ReplyKind>> &YygRecordSource::routes() const
{
    static const QVector<Http::Route<ReplyKind>> rows = {
        // The member centre's action is matched without its last letter, as it always was.
        {HostRole::YygMember, kPurchases.chopped(1), ReplyKind::Purchases},
        {HostRole::YygMobileWeb, kWins, ReplyKind::Wins},
    };
    return rows;
}

RecordList YygRecordSource::read(List list, const QByteArray &body) const
{
    return list == List::Purchases ? readPurchases(body) : readWins(body);
}

RecordSource::ProfitShare YygRecordSource::profitShare(const Record &record, int,
                                                       const QString &userName) const
{
    return {1, record.userName == userName};
}
