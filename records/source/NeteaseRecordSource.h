#pragma once

#include "records/RecordSource.h"

// NetEase's record lists: pages of ten of "/user/duobaoRecord/get.do" (purchases)
// and "/user/win/get.do" (wins), answered as JSON with a "result" object.
namespace NeteaseRecords {

// List pages hold ten records; `count` records need this many pages.
int pagesFor(int count);

// Purchase records. The purchase tab sends Referer and Host and asks region 4; the
// profit run asks its range's region with the desktop headers only.
QNetworkRequest purchasePage(int page, int uid, const QString &token, qint64 t);
QNetworkRequest profitPage(int page, int uid, int region, const QString &token, qint64 t);
// Wins, desktop headers only.
QNetworkRequest winPage(int page, int uid, const QString &token, qint64 t);

// "result" object with a "list" array.
RecordsProtocol::RecordList readPurchases(const QByteArray &body);
RecordsProtocol::RecordList readWins(const QByteArray &body);

} // namespace NeteaseRecords

// NetEase: pages of ten, every page of a query sent at once.
class NeteaseRecordSource final : public RecordSource
{
public:
    QVector<QNetworkRequest> window(List list, int count, int index, int uid,
                                    const PlatformSession &session) const override;
    bool goesOn(List, int, int, const QUrl &) const override { return false; }
    QNetworkRequest profitPage(int page, int range, int uid,
                               const PlatformSession &session) const override;
    QNetworkRequest newestPurchases(int uid, const PlatformSession &session) const override;
    const QVector<Http::Route<RecordsProtocol::ReplyKind>> &routes() const override;
    RecordsProtocol::RecordList read(List list, const QByteArray &body) const override;
    bool endsWithoutHolder() const override { return false; }
    ProfitShare profitShare(const RecordsProtocol::Record &record, int uid,
                            const QString &userName) const override;
};
