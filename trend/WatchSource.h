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
// the watch page, the balance requests and their replies, and the rows that route
// them. One subclass per platform, each in its file in trend/watch/ beside the
// platform's requests and readers; the chart and the goods name are the vendor's
// (TrendProtocol) and read from the descriptor.
class WatchSource
{
public:
    virtual ~WatchSource() = default;

    static std::unique_ptr<WatchSource> of(Platform platform);

    virtual QNetworkRequest watchRequest(const QString &goodsId) const = 0;
    virtual WatchReading readWatch(const QByteArray &body) const = 0;
    // The goods ID a watch-page URL asks for; empty for any other URL.
    virtual QString watchedGoodsId(const QString &replyUrl) const = 0;
    // Whether a watch page's redirect says the goods does not exist (never, unless the
    // platform says so that way).
    virtual bool isUnknownGoodsRedirect(const QString &replyUrl, const QString &target) const;
    // The balance requests of one tick, each under the kind of reply it brings.
    using BalanceRequests = QVector<QPair<TrendProtocol::ReplyKind, QNetworkRequest>>;
    virtual BalanceRequests balanceRequests(const QString &userId,
                                            const PlatformSession &session) const = 0;
    virtual BalanceReading readBalance(TrendProtocol::ReplyKind kind,
                                       const QByteArray &body) const = 0;

    using Routes = QVector<Http::Route<TrendProtocol::ReplyKind>>;
    // What the tracker routes this platform's replies with: its watch page first,
    // then the vendor's rows, then its other rows, each in its own order.
    const Routes &routes() const { return m_routes; }
    TrendProtocol::ReplyKind route(const QString &replyUrl) const;

protected:
    // The platform's own rows, in their first-match order.
    virtual Routes platformRoutes() const = 0;

private:
    Routes m_routes;
};
