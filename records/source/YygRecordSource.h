#pragma once

#include "records/RecordSource.h"

#include <QDate>

// Yyg's record lists: windows of the member centre's purchases and of the mobile
// site's wins, answered as JSONP.
namespace YygRecords {

// The member centre pages its lists by FIdx/EIdx, both bounds inclusive. Window k
// (from 0) of `size` records covers k*size+1 … (k+1)*size, so a chain of windows
// lists every record exactly once.
struct RecordWindow
{
    int first = 1;
    int last = 20;
};
constexpr int kWindowSize = 20;
RecordWindow recordWindow(int index, int size = kWindowSize);

// Purchase records of the last month (purchase tab) or of a date range (profit run);
// `now` is the current Unix time in seconds.
QNetworkRequest purchaseWindow(const RecordWindow &window, qint64 now);
// Yyg counts its days in China time (UTC+8), whatever the zone of this machine: a date
// range ending on the local date would leave out the last hours' purchases.
QDate today();
QNetworkRequest profitWindow(const RecordWindow &window, const QDate &begin, const QDate &end,
                             qint64 now);
// Wins of the last month on the mobile site.
QNetworkRequest winWindow(const RecordWindow &window, qint64 now);

// JSONP: "str" object with "listItems" (purchases; `usable` false without "str"),
// top-level "listItems" (wins).
RecordsProtocol::RecordList readPurchases(const QByteArray &body);
RecordsProtocol::RecordList readWins(const QByteArray &body);

} // namespace YygRecords

// Yyg: windows of the member centre; "全部" of wins walks windows of 20 until one
// lists no record.
class YygRecordSource final : public RecordSource
{
public:
    QVector<QNetworkRequest> window(List list, int count, int index, int,
                                    const PlatformSession &) const override;
    bool goesOn(List list, int count, int index, const QUrl &answered) const override;
    QNetworkRequest profitPage(int page, int range, int, const PlatformSession &) const override;
    QNetworkRequest newestPurchases(int, const PlatformSession &) const override;
    const QVector<Http::Route<RecordsProtocol::ReplyKind>> &routes() const override;
    RecordsProtocol::RecordList read(List list, const QByteArray &body) const override;
    // A member centre past the last record answers without "str".
    bool endsWithoutHolder() const override { return true; }
    // Every share costs one yuan; a record names its buyer.
    ProfitShare profitShare(const RecordsProtocol::Record &record, int,
                            const QString &userName) const override;
};
