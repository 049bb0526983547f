#pragma once

#include "accounts/Platform.h"
#include "trend/TrendProtocol.h"

#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

class PlatformSession;

// What one watch reply says, the same for every platform: the tracker shows it
// and arms its rules from it, whichever platform wrote it.
struct WatchReading
{
    enum class Kind
    {
        Nothing,      // unreadable, cut short or an empty list: nothing changes
        UnknownGoods, // the platform says the goods does not exist
        Period,       // the current period
    };
    Kind kind = Kind::Nothing;
    int period = 0;
    QString periodText;               // the period as the platform wrote it
    std::optional<QString> goodsName; // when the reply names the goods
    QString totalText;                // the total a purchase sends
    QString total;                    // the period's shares as shown
    QString remaining;                // the shares left as shown
    bool onSale = false;              // false: no period on sale now ("暂无最新一期")
    int sold = 0;
    int shares = 0;
    bool countsRead = false;       // sold and shares were numbers, not missing or garbled
    std::optional<QString> codeId; // the period's code, where a purchase needs one
    bool codeMissing = false;      // a period without a code: the goods does not exist
    // Counts can come back older than ones already shown: a sold count below the last
    // one moves nothing back.
    bool soldNeverFalls = false;
};

// Balance and bonus as one balance reply gives them; a value left out keeps the one
// shown. An unusable reply leaves out both.
struct BalanceReading
{
    std::optional<int> balance;
    std::optional<int> bonus;
};

// What the tracker asks one platform on its tick and how it reads the answers:
// the watch page, the balance requests and their replies. One subclass per
// platform (in WatchSource.cpp), as the purchase chains are; the chart and the goods name are the
// vendor's and read from the descriptor.
class WatchSource
{
public:
    virtual ~WatchSource() = default;

    static std::unique_ptr<WatchSource> of(Platform platform);

    virtual QNetworkRequest watchRequest(const QString &goodsId) const = 0;
    virtual WatchReading readWatch(const QByteArray &body) const = 0;
    // The balance requests of one tick, each under the kind of reply it brings.
    using BalanceRequests = QVector<QPair<TrendProtocol::ReplyKind, QNetworkRequest>>;
    virtual BalanceRequests balanceRequests(const QString &userId,
                                            const PlatformSession &session) const = 0;
    virtual BalanceReading readBalance(TrendProtocol::ReplyKind kind,
                                       const QByteArray &body) const = 0;
};
