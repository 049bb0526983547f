#pragma once

#include "accounts/NetworkCookie.h"
#include "accounts/Platform.h"
#include "accounts/PlatformSession.h"
#include "trend/Backtest.h"
#include "trend/TrendProtocol.h"
#include "trend/ZoneSignificance.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <array>
#include <memory>

class LedgerStore;
class WatchSource;
struct WatchReading;
class QNetworkAccessManager;
class QNetworkReply;

// The texts and numbers the trend window shows beside its chart: values as the platform sent
// them or as counted here, in plain text (the window presents them); empty until known.
struct TrendDisplay
{
    // The period on sale ("正在进行第【N】期", "第(N期)云") or that none is ("暂无最新一期……").
    QString periodTitle;
    QString goodsName;
    QString joined; // shares sold
    QString remaining;
    QString total;
    QString status;  // markup of the status line, its values escaped
    QString balance; // empty until the first balance or red-packet reply
    bool buyEnabled = false;
    bool autoBuyEnabled = true;
    int progressMaximum = 100;
    int progressValue = 0;
    int bandSold = -1; // the sold count the bands stand at; -1 before any watch reply
};

// One listed period at its place on the chart.
struct TrendPoint
{
    QString period;
    QString winner;
    QString buyCount; // empty while the draw runs
    QString label;    // category label
    int x = 0;
    int luckyPos = 0;
    int total = 0; // the shares the position counts in; 0 while unknown
};

struct TrendChart
{
    QVector<TrendPoint> points;
    int axisMaximum = 0;
    std::array<int, 5> zones{}; // "开头", "前段", "中段", "后端", "尾巴"
    // Whether the counted positions differ from chance; rebuilt with the zones.
    ZoneSignificance::Result significance;
};

// Follows one goods item's current period for the trend window: the tick
// (1000 ms NetEase, 300 ms Yyg) sends the watch page (one at a time), the
// balance and the vendor's recent draws; the replies set period, sold,
// remaining and total shares, the chart points and zone counts, the status
// line, and announce the sub-account's wins once each ("win.ini").
//
// Under a slow server at most one chart request and one request of each
// balance kind are outstanding, like the watch page.
class TrendTracker : public QObject
{
    Q_OBJECT

public:
    explicit TrendTracker(QObject *parent = nullptr);
    ~TrendTracker() override;

    // Set-up, in the dashboard's order.
    void setUserID(int uid);
    void setCookieStore(const CookieSource &source);
    void setType(int type);
    void setAccountInfo(const QString &account, const QString &nickname);

    // The goods ID field and the period count as the user has them now.
    void setGoodsId(const QString &goodsId);
    QString goodsId() const { return m_goodsId; }
    void setPeriodCount(int count);
    int periodCount() const { return m_periodCount; }

    // Starts or stops watching; true when watching has just started.
    bool toggleWatch();
    // Stops watching if it runs (a reply said the goods does not exist).
    void endWatching();
    void requestGoodsName();
    void queryBalance();
    // A fresh manager; the old one goes once its replies are done. The purchaser renews
    // its own on networkReset (not while a purchase runs).
    void resetNetwork();
    // A watch reply of the watched goods, since watching last started, shows a period on sale.
    bool canBuy() const { return m_watching && m_display.buyEnabled; }

    bool loadNoticeRecord(const QString &period, const QString &goodsId) const;
    void saveNoticeRecord(const QString &period, const QString &goodsId);

    bool isWatching() const { return m_watching; }
    bool watchInFlight() const { return m_inFlight.contains(TrendProtocol::ReplyKind::WatchPage); }
    bool chartInFlight() const { return m_inFlight.contains(TrendProtocol::ReplyKind::Chart); }
    bool balanceInFlight() const
    {
        return m_inFlight.contains(TrendProtocol::ReplyKind::Balance) ||
               m_inFlight.contains(TrendProtocol::ReplyKind::Bonus);
    }
    // The platform watched; an unknown type leaves none, and nothing is asked.
    std::optional<Platform> platform() const { return m_platform; }
    int type() const { return m_platform ? typeOf(*m_platform) : 0; }
    QString userIdText() const { return m_userId; }
    QString account() const { return m_account; }
    QString nickname() const { return m_nickname; }
    int currentPeriod() const { return m_currentPeriod; }
    int lastPeriod() const { return m_lastPeriod; }
    int lastSold() const { return m_lastSold; }
    QString codeId() const { return m_codeId; }
    QString totalText() const { return m_totalText; }
    int balance() const { return m_balance; }
    int bonus() const { return m_bonus; }
    const TrendDisplay &display() const { return m_display; }
    // The goods name as the platform gave it.
    QString goodsName() const { return m_goodsName; }
    const TrendChart &chart() const { return m_chart; }
    // Every drawn period of the watched goods the chart listed since watching it began,
    // oldest first: what a backtest replays.
    const QVector<Backtest::DrawnPeriod> &drawnPeriods() const { return m_drawnPeriods; }
    // Where drawn periods are kept beyond the window's life (none: only in memory).
    void setPeriodStore(LedgerStore *store);
    // What a backtest replays: the periods the store keeps for the goods watched last and
    // those seen since watching began, oldest first, each once.
    QVector<Backtest::DrawnPeriod> knownPeriods() const;
    QTimer *timer() { return &m_timer; }
    // The cookie store and manager the tracker asks on; the purchaser buys over the same store.
    PlatformSession *session() const { return m_session; }
    NetworkCookie *cookieStore() const { return m_session->cookieStore(); }
    QNetworkAccessManager *dataManager() const { return m_session->manager(); }

public slots:
    void onUpdateWatch();
    void onUpdateChart();
    void replyFinished(QNetworkReply *reply);
    // A drawn period: `winner` is the name the chart lists for it; announces it once
    // when it is this account's nickname.
    void checkWin(const QString &winner, const QString &period);

signals:
    void watchingChanged(bool watching);
    void displayChanged();
    void chartChanged();
    void zonesChanged();
    // A toast for the user ("此商品ID不存在", "请输入商品ID").
    void notice(const QString &text);
    // A win of the sub-account, recorded in "win.ini" just now.
    void won(const QString &period, const QString &goodsId);
    // Another period is on sale: the auto-buy rules arm again.
    void periodChanged(int period);
    // Watching started with another goods ID than last time.
    void goodsChanged();
    // The sold count of the last accepted watch reply, and the period's total.
    void soldChanged(int sold, int total);
    // The last watch reply's counts were unreadable, or another goods is watched now.
    void soldUnknown();
    // The third step of every tick, after the watch page and the chart.
    void autoBetTick();
    // The manager was renewed (a transport error, or asked for).
    void networkReset();

private:
    void onWatchReply(QNetworkReply *reply, const QByteArray &body);
    void onWatch(const WatchReading &watch);
    // `goodsId`: the goods the chart was asked for.
    void onChartReply(const QByteArray &body, const QString &goodsId);
    // True when the period is new to the list.
    bool rememberDraw(const QString &period, int total, int position);
    void onGoodsNameReply(const QByteArray &body);
    // The kind of reply a URL brings: the platform's rows and the vendor's.
    TrendProtocol::ReplyKind route(const QString &replyUrl) const;
    // A balance or bonus reply.
    void onBalanceReply(TrendProtocol::ReplyKind kind, const QByteArray &body);
    void moveBands(int sold, int total);
    void setPeriod(int period);
    // What a watch start forgets: the period's values, and with another goods its counts too.
    void forgetPeriod(bool otherGoods);
    void showBalance();
    void send(const QNetworkRequest &request);
    // Marks a request of `kind` outstanding; false when one already is.
    bool claim(TrendProtocol::ReplyKind kind);

    QTimer m_timer;
    PlatformSession *m_session = nullptr;

    std::optional<Platform> m_platform;
    // What the tracker asks the platform watched, and how it reads the answers.
    std::unique_ptr<WatchSource> m_watchSource;
    QString m_userId = QStringLiteral("0");
    QString m_account;
    QString m_nickname;
    QString m_goodsId;
    QString m_goodsName;
    QString m_lastGoodsId;
    int m_periodCount = 10;

    bool m_watching = false;
    // The requests still outstanding, by the kind of reply each brings: polling sends
    // no second one of a kind (the watch page, the chart, each balance request).
    QSet<TrendProtocol::ReplyKind> m_inFlight;

    int m_currentPeriod = 0;
    int m_lastPeriod = 0;
    int m_lastSold = 0;
    QString m_codeId;
    QString m_totalText;
    int m_balance = 0;
    int m_bonus = 0;

    TrendDisplay m_display;
    TrendChart m_chart;
    // The last test of the zones and the draws it counted.
    QVector<ZoneSignificance::Draw> m_significanceOf;
    ZoneSignificance::Result m_significance;
    QVector<Backtest::DrawnPeriod> m_drawnPeriods;
    QSet<QString> m_drawnSeen;
    QPointer<LedgerStore> m_periodStore;
};
