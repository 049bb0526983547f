#pragma once

#include "accounts/Platform.h"
#include "records/RecordsProtocol.h"

#include <QNetworkRequest>
#include <QUrl>
#include <QVector>

#include <memory>

class PlatformSession;

// What the record jobs ask one platform for its purchase and win lists: the
// record tabs' queries, the profit run's pages and the ledger settler's look at
// the newest purchases. One subclass per platform (records/source/, each beside
// the requests and readers of its platform's lists), as the purchase chains are.
class RecordSource
{
public:
    enum class List
    {
        Purchases,
        Wins,
    };

    virtual ~RecordSource() = default;

    static std::unique_ptr<RecordSource> of(Platform platform);

    // The requests of window `index` (from 0) of a query of the `count` newest records
    // of a list (0: all).
    virtual QVector<QNetworkRequest> window(List list, int count, int index, int uid,
                                            const PlatformSession &session) const = 0;
    // Whether the query asks window `index` + 1 once the reply to `answered`, of window
    // `index`, listed records.
    virtual bool goesOn(List list, int count, int index, const QUrl &answered) const = 0;
    // Page `page` (from 1) of the purchases of the profit run's range.
    virtual QNetworkRequest profitPage(int page, int range, int uid,
                                       const PlatformSession &session) const = 0;
    // The newest purchases, enough to hold one bought a minute or two ago.
    virtual QNetworkRequest newestPurchases(int uid, const PlatformSession &session) const = 0;

    // This platform's reply rows, tried in their order before the shared ones.
    virtual const QVector<Http::Route<RecordsProtocol::ReplyKind>> &routes() const = 0;
    // The step of a reply to this platform's job: its rows, then the shared rows.
    RecordsProtocol::ReplyKind route(const QString &replyUrl) const;
    // Whether a reply routed to `kind` is a page of the list.
    static bool lists(List list, RecordsProtocol::ReplyKind kind);
    virtual RecordsProtocol::RecordList read(List list, const QByteArray &body) const = 0;
    // Whether a purchase page that parsed without the member holding its list is the end
    // of the records, rather than an unusable answer.
    virtual bool endsWithoutHolder() const = 0;

    // How one purchase record counts in the profit run.
    struct ProfitShare
    {
        qint64 unit = 0;  // yuan per share
        bool own = false; // the sub-account bought it itself
    };
    virtual ProfitShare profitShare(const RecordsProtocol::Record &record, int uid,
                                    const QString &userName) const = 0;
};
