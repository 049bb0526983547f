#include "records/RecordSource.h"

#include "accounts/PlatformSession.h"
#include "shell/core/ClientClock.h"
#include "shell/core/RandomCache.h"

#include <QDebug>
#include <QUrlQuery>

using namespace RecordsProtocol;

namespace {

// The member centre gives this many of the newest purchases.
const int kYygNewestPurchases = 20;

// NetEase: pages of ten, every page of a query sent at once.
class NeteaseRecords final : public RecordSource
{
public:
    QVector<QNetworkRequest> window(List list, int count, int index, int uid,
                                    const PlatformSession &session) const override
    {
        QVector<QNetworkRequest> requests;
        if (index > 0)
            return requests;
        const QString token = session.neteaseToken();
        for (int page = 1; page <= pagesFor(count); ++page) {
            const qint64 t = RandomCache::seededNumber();
            requests.append(list == List::Purchases ? neteasePurchasePage(page, uid, token, t)
                                                    : neteaseWinPage(page, uid, token, t));
        }
        return requests;
    }

    bool goesOn(List, int, int, const QUrl &) const override { return false; }

    QNetworkRequest profitPage(int page, int range, int uid,
                               const PlatformSession &session) const override
    {
        return neteaseProfitPage(page, uid, range, session.neteaseToken(),
                                 RandomCache::seededNumber());
    }

    QNetworkRequest newestPurchases(int uid, const PlatformSession &session) const override
    {
        return neteasePurchasePage(1, uid, session.neteaseToken(), RandomCache::seededNumber());
    }

    bool lists(List list, ReplyKind kind) const override
    {
        return kind ==
               (list == List::Purchases ? ReplyKind::NeteasePurchases : ReplyKind::NeteaseWins);
    }

    RecordList read(List list, const QByteArray &body) const override
    {
        return list == List::Purchases ? readNeteasePurchases(body) : readNeteaseWins(body);
    }

    bool endsWithoutHolder() const override { return false; }

    ProfitShare profitShare(const Record &record, int uid, const QString &) const override
    {
        return {record.buyUnit, record.ownerId == uid};
    }
};

// Yyg: windows of the member centre; "全部" of wins walks windows of 20 until one
// lists no record.
class YygRecords final : public RecordSource
{
public:
    QVector<QNetworkRequest> window(List list, int count, int index, int,
                                    const PlatformSession &) const override
    {
        // "全部" walks windows of 20; a count asks one window of that size.
        const RecordWindow window = count == 0 ? recordWindow(index) : RecordWindow{1, count};
        const qint64 now = ClientClock::nowSecs();
        return {list == List::Purchases ? yygPurchaseWindow(window, now)
                                        : yygWinWindow(window, now)};
    }

    bool goesOn(List list, int count, int index, const QUrl &answered) const override
    {
        // Only the answer to the window asked last goes on, once.
        return list == List::Wins && count == 0 &&
               QUrlQuery(answered).queryItemValue(QStringLiteral("FIdx")).toInt() ==
                   recordWindow(index).first;
    }

    QNetworkRequest profitPage(int page, int range, int, const PlatformSession &) const override
    {
        const QDate today = yygToday();
        const QNetworkRequest request = yygProfitWindow(
            recordWindow(page - 1), today.addDays(-range), today, ClientClock::nowSecs());
        qDebug().noquote() << "start=" << recordWindow(page - 1).first;
        return request;
    }

    QNetworkRequest newestPurchases(int, const PlatformSession &) const override
    {
        return yygPurchaseWindow(RecordWindow{1, kYygNewestPurchases}, ClientClock::nowSecs());
    }

    bool lists(List list, ReplyKind kind) const override
    {
        return kind == (list == List::Purchases ? ReplyKind::YygPurchases : ReplyKind::YygWins);
    }

    RecordList read(List list, const QByteArray &body) const override
    {
        return list == List::Purchases ? readYygPurchases(body) : readYygWins(body);
    }

    // A member centre past the last record answers without "str".
    bool endsWithoutHolder() const override { return true; }

    // Every share costs one yuan; a record names its buyer.
    ProfitShare profitShare(const Record &record, int, const QString &userName) const override
    {
        return {1, record.userName == userName};
    }
};

} // namespace

std::unique_ptr<RecordSource> RecordSource::of(Platform platform)
{
    switch (platform) {
    case Platform::Netease:
        return std::make_unique<NeteaseRecords>();
    case Platform::Yyg:
        return std::make_unique<YygRecords>();
    }
    return nullptr;
}
