#include "trend/TrendTracker.h"

#include "accounts/Platform.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/RandomCache.h"
#include "trend/LedgerStore.h"
#include "trend/WatchSource.h"
#include "trend/WinNotices.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Until a platform is set.
const int kDefaultTickMs = 1000;

// Reply URLs go to the log fully encoded, so the masker sees each query value whole.
// A replaced manager may still finish a reply; it must not write into the
// tracker's store, which can be gone by then.
// A redirect goes only to the hosts the tracker reads from: its platform's and the vendor's.
QList<HostRole> redirectRoles(std::optional<Platform> platform)
{
    QList<HostRole> roles = HostRoles::ofParty(Party::Vendor);
    if (platform)
        roles = HostRoles::ofParty(platformInfo(*platform).party) + roles;
    return roles;
}

} // namespace

TrendTracker::TrendTracker(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kDefaultTickMs);
    connect(&m_timer, &QTimer::timeout, this, &TrendTracker::onUpdateWatch);
    connect(&m_timer, &QTimer::timeout, this, &TrendTracker::onUpdateChart);
    connect(&m_timer, &QTimer::timeout, this, &TrendTracker::autoBetTick);
    m_session = new PlatformSession(this);
    connect(m_session, &PlatformSession::finished, this, &TrendTracker::replyFinished);
    connect(m_session, &PlatformSession::networkReset, this, [this] {
        // The old manager's replies are never delivered now: nothing of its is outstanding.
        m_inFlight.clear();
        emit networkReset();
    });
}

TrendTracker::~TrendTracker()
{
    m_timer.stop();
}

void TrendTracker::resetNetwork()
{
    m_session->resetNetwork();
}

void TrendTracker::setUserID(int uid)
{
    qDebug().noquote() << QStringLiteral("setUserID userid=%1").arg(uid);
    m_userId = QString::number(uid);
}

void TrendTracker::setCookieStore(const CookieSource &source)
{
    m_session->setCookieSource(source);
}

void TrendTracker::setType(int type)
{
    m_platform = platformFromType(type);
    m_watchSource = m_platform ? WatchSource::of(*m_platform) : nullptr;
    if (!m_platform) {
        qWarning().noquote() << QStringLiteral("TrendTracker: no platform has type %1").arg(type);
        return;
    }
    m_timer.setInterval(platformInfo(*m_platform).watchTickMs);
    if (m_userId != QLatin1String("0"))
        queryBalance();
}

void TrendTracker::setAccountInfo(const QString &account, const QString &nickname)
{
    m_account = account;
    m_nickname = nickname;
}

void TrendTracker::setGoodsId(const QString &goodsId)
{
    m_goodsId = goodsId;
}

void TrendTracker::setPeriodCount(int count)
{
    m_periodCount = count;
}

bool TrendTracker::toggleWatch()
{
    m_session->reloadCookies();
    if (m_goodsId.trimmed().isEmpty()) {
        emit notice(QStringLiteral("请输入商品ID"));
        return false;
    }
    if (m_lastGoodsId.isEmpty())
        m_lastGoodsId = m_goodsId;
    const bool otherGoods = m_goodsId != m_lastGoodsId;
    if (otherGoods) {
        m_drawnPeriods.clear();
        m_drawnSeen.clear();
        emit goodsChanged();
    }
    m_lastGoodsId = m_goodsId;

    m_watching = !m_watching;
    if (!m_watching) {
        m_timer.stop();
        emit watchingChanged(false);
        return false;
    }
    forgetPeriod(otherGoods);
    m_inFlight.remove(TrendProtocol::ReplyKind::WatchPage);
    m_timer.start();
    emit watchingChanged(true);
    return true;
}

void TrendTracker::endWatching()
{
    if (m_watching)
        toggleWatch();
}

void TrendTracker::send(const QNetworkRequest &request)
{
    m_session->get(request);
}

void TrendTracker::requestGoodsName()
{
    send(TrendProtocol::goodsNameRequest(m_goodsId, m_periodCount));
}

void TrendTracker::onUpdateWatch()
{
    if (!claim(TrendProtocol::ReplyKind::WatchPage))
        return;
    if (!m_watching || !m_watchSource)
        return;
    send(m_watchSource->watchRequest(m_goodsId));
}

void TrendTracker::onUpdateChart()
{
    queryBalance();
    if (!m_watching || !m_platform || !claim(TrendProtocol::ReplyKind::Chart))
        return;
    send(TrendProtocol::chartRequest(*m_platform, m_goodsId, m_periodCount,
                                     RandomCache::unixSecondsText()));
}

void TrendTracker::queryBalance()
{
    if (!m_watchSource)
        return;
    for (const auto &kindAndRequest : m_watchSource->balanceRequests(m_userId, *m_session))
        if (claim(kindAndRequest.first))
            send(kindAndRequest.second);
}

bool TrendTracker::claim(TrendProtocol::ReplyKind kind)
{
    if (m_inFlight.contains(kind))
        return false;
    m_inFlight.insert(kind);
    return true;
}

TrendProtocol::ReplyKind TrendTracker::route(const QString &replyUrl) const
{
    // Without a platform nothing of a platform's was asked: the vendor's rows alone.
    return m_watchSource ? m_watchSource->route(replyUrl) : TrendProtocol::route(replyUrl);
}

void TrendTracker::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString url = reply->url().toString();
    using Kind = TrendProtocol::ReplyKind;
    const Kind kind = route(url);
    // Whatever became of it, this request is over; a watch page only once it was read
    // (or sent elsewhere): a page of another goods leaves this start's request out.
    if (kind != Kind::WatchPage)
        m_inFlight.remove(kind);

    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("TrendTracker: network error %1 on %2")
                                  .arg(int(reply->error()))
                                  .arg(LogMask::urlForLog(reply->url()));
        // Clears the watch-in-flight flag too: the next tick asks again.
        resetNetwork();
        return;
    }

    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        if (m_watchSource && m_watchSource->isUnknownGoodsRedirect(url, target.toString())) {
            emit notice(QStringLiteral("此商品ID不存在"));
            endWatching();
            return;
        }
        const Net::Redirect redirect = Net::followRedirect(reply, redirectRoles(m_platform));
        const QUrl next = redirect.next.url();
        // A watch page sent elsewhere must not hold up every later tick.
        if (kind == Kind::WatchPage && route(next.toString()) != Kind::WatchPage)
            m_inFlight.remove(Kind::WatchPage);
        if (redirect.allowed())
            m_session->get(redirect.next);
        return;
    }

    const QByteArray body = reply->readAll();
    switch (kind) {
    case Kind::WatchPage:
        // A page of the goods watched before the last start: its values are not this goods',
        // and the request this start sent is still out.
        if (m_watchSource->watchedGoodsId(url) != m_goodsId)
            break;
        onWatchReply(reply, body);
        break;
    case Kind::Chart:
        onChartReply(
            body,
            m_platform
                ? QUrlQuery(reply->url()).queryItemValue(platformInfo(*m_platform).goodsIdParam)
                : QString());
        break;
    case Kind::GoodsName:
        onGoodsNameReply(body);
        break;
    case Kind::Balance:
    case Kind::Bonus:
        onBalanceReply(kind, body);
        break;
    case Kind::Other:
        break;
    }
}

void TrendTracker::onWatchReply(QNetworkReply *, const QByteArray &body)
{
    const bool wasWatching = m_watching;
    if (m_watchSource)
        onWatch(m_watchSource->readWatch(body));
    // A reply that ended watching leaves the flag to the next start.
    if (m_watching || !wasWatching)
        m_inFlight.remove(TrendProtocol::ReplyKind::WatchPage);
}

void TrendTracker::setPeriod(int period)
{
    m_currentPeriod = period;
    if (m_currentPeriod != m_lastPeriod) {
        m_lastPeriod = m_currentPeriod;
        if (m_platform && platformInfo(*m_platform).newPeriodClearsSold)
            m_lastSold = 0;
        emit periodChanged(m_currentPeriod);
    }
}

void TrendTracker::forgetPeriod(bool otherGoods)
{
    // A purchase reads these: until a watch reply of this start sets them again, the
    // values of an earlier watch (another goods, a period since sold out) buy nothing.
    m_currentPeriod = 0;
    m_codeId.clear();
    m_totalText.clear();
    m_display.buyEnabled = false;
    if (otherGoods) {
        m_lastPeriod = 0;
        m_lastSold = 0;
        const QString balance = m_display.balance;
        m_display = TrendDisplay();
        m_display.balance = balance;
        emit soldUnknown();
    }
    emit displayChanged();
}

void TrendTracker::moveBands(int sold, int total)
{
    m_display.progressMaximum = total;
    m_display.progressValue = sold;
    m_display.bandSold = sold;
}

void TrendTracker::onWatch(const WatchReading &watch)
{
    switch (watch.kind) {
    case WatchReading::Kind::Nothing:
        return;
    case WatchReading::Kind::UnknownGoods:
        emit notice(QStringLiteral("此商品ID不存在"));
        endWatching();
        return;
    case WatchReading::Kind::Period:
        break;
    }
    setPeriod(watch.period);
    m_display.periodTitle = platformInfo(*m_platform).watchTitle.arg(watch.periodText);
    if (watch.goodsName) {
        m_goodsName = *watch.goodsName;
        m_display.goodsName = *watch.goodsName;
    }
    m_totalText = watch.totalText;
    m_display.total = watch.total;
    if (!watch.onSale) {
        m_display.remaining = watch.remaining;
        m_display.periodTitle = QStringLiteral("暂无最新一期……");
        m_display.autoBuyEnabled = false;
        m_display.buyEnabled = false;
        emit displayChanged();
        return;
    }
    m_display.joined = QString::number(watch.sold);
    if (watch.codeId)
        m_codeId = *watch.codeId;
    if (watch.codeMissing) {
        m_display.buyEnabled = false;
        emit displayChanged();
        endWatching();
        emit notice(QStringLiteral("此商品ID不存在"));
        return;
    }
    // On sale before the count goes out: a rule reacting to it may buy.
    m_display.autoBuyEnabled = true;
    m_display.buyEnabled = true;
    // A count older than one already shown arrives late: it moves nothing back.
    if (!watch.soldNeverFalls || watch.sold >= m_lastSold || m_lastSold == 0) {
        if (watch.soldNeverFalls)
            m_lastSold = watch.sold;
        m_display.remaining = watch.remaining;
        moveBands(watch.sold, watch.shares);
        if (watch.countsRead)
            emit soldChanged(watch.sold, watch.shares);
        else
            emit soldUnknown();
    }
    emit displayChanged();
}

void TrendTracker::onChartReply(const QByteArray &body, const QString &goodsId)
{
    if (!m_platform)
        return;
    const PlatformInfo &info = platformInfo(*m_platform);
    const TrendProtocol::ChartReply reply = TrendProtocol::readChart(*m_platform, body);
    m_chart.zones.fill(0);
    m_chart.significance = ZoneSignificance::Result();
    if (!reply.parsed)
        return;
    // The chart carries each period's price where the platform sends it; else the watch page's.
    const bool chartTotals = !info.draws.total.isEmpty();
    if (info.chartEndsUnknownGoods && !reply.hasLists) {
        emit zonesChanged();
        emit notice(QStringLiteral("此商品ID不存在"));
        endWatching();
        return;
    }
    QVector<TrendPoint> points;
    if (reply.isArray) {
        const int pageTotal = m_totalText.toInt();
        const int n = reply.periods.size();
        QVector<ZoneSignificance::Draw> draws;
        // Only a list of the goods watching started with joins its drawn periods.
        const bool watchedGoods = goodsId == m_lastGoodsId;
        QVector<Backtest::DrawnPeriod> fresh;
        for (int x = 0; x < n; ++x) {
            const TrendProtocol::ChartPeriod &period = reply.periods.at(x);
            const int total = chartTotals ? period.total : pageTotal;
            if (!period.drawing) {
                TrendProtocol::countZone(m_chart.zones, period.luckyPos, total);
                draws.append({period.luckyPos, total});
                if (watchedGoods && rememberDraw(period.period, total, period.luckyPos))
                    fresh.append({period.period, total, period.luckyPos, 0});
                checkWin(period.winner, period.period);
            }
            TrendPoint point;
            point.period = period.period;
            point.winner = period.winner;
            point.buyCount = period.buyCount;
            point.label = TrendProtocol::categoryLabel(period.period);
            point.x = x;
            point.luckyPos = period.luckyPos;
            point.total = total;
            points.append(point);
        }
        m_chart.points = points;
        // Most replies list the same drawn periods as the one before: the test runs again
        // only when a period was drawn.
        if (draws != m_significanceOf) {
            m_significance = ZoneSignificance::test(draws);
            m_significanceOf = draws;
        }
        m_chart.significance = m_significance;
        // Queued for the store's own thread: the reply's handling does not wait for SQL.
        if (m_periodStore && !fresh.isEmpty())
            m_periodStore->addDrawnPeriods(type(), goodsId, fresh);
        if (n > 0) {
            m_display.status = TrendProtocol::statusLine(reply.periods.last());
            emit displayChanged();
        }
    } else {
        m_chart.points.clear();
    }
    // The newest period's total; an empty list keeps the last maximum.
    if (chartTotals) {
        if (!reply.periods.isEmpty())
            m_chart.axisMaximum = reply.periods.last().total;
    } else {
        m_chart.axisMaximum = m_totalText.toInt();
    }
    emit chartChanged();
}

bool TrendTracker::rememberDraw(const QString &period, int total, int position)
{
    // The chart lists the newest periods last; one seen before keeps its place.
    if (period.isEmpty() || m_drawnSeen.contains(period))
        return false;
    Backtest::DrawnPeriod drawn{period, total, position, 0};
    if (Backtest::usable({drawn}).isEmpty())
        return false;
    m_drawnSeen.insert(period);
    // Oldest first, by period number, whichever reply listed a period first.
    const qint64 number = period.toLongLong();
    auto at = std::upper_bound(
        m_drawnPeriods.begin(), m_drawnPeriods.end(), number,
        [](qint64 n, const Backtest::DrawnPeriod &p) { return n < p.period.toLongLong(); });
    m_drawnPeriods.insert(at, drawn);
    return true;
}

void TrendTracker::setPeriodStore(LedgerStore *store)
{
    m_periodStore = store;
}

QVector<Backtest::DrawnPeriod> TrendTracker::knownPeriods() const
{
    QVector<Backtest::DrawnPeriod> known;
    if (m_periodStore && m_platform && !m_lastGoodsId.isEmpty()) {
        // What the chart queued last may still be on its way to the file.
        m_periodStore->flush(2000);
        known = LedgerStore::readDrawnPeriods(m_periodStore->path(), type(), m_lastGoodsId);
    }
    known += m_drawnPeriods;
    known = Backtest::usable(known);
    std::stable_sort(known.begin(), known.end(),
                     [](const Backtest::DrawnPeriod &a, const Backtest::DrawnPeriod &b) {
                         return a.period.toLongLong() < b.period.toLongLong();
                     });
    return known;
}

void TrendTracker::onGoodsNameReply(const QByteArray &body)
{
    m_chart.zones.fill(0);
    m_chart.significance = ZoneSignificance::Result();
    emit zonesChanged();
    const TrendProtocol::GoodsName name = TrendProtocol::readGoodsName(body);
    if (!name.found)
        return;
    m_goodsName = name.name;
    m_display.goodsName = name.name;
    emit displayChanged();
}

void TrendTracker::showBalance()
{
    if (!m_platform)
        return;
    m_display.balance = QStringLiteral("余额：%1\n%2：%3")
                            .arg(m_balance)
                            .arg(platformInfo(*m_platform).bonusName)
                            .arg(m_bonus);
    emit displayChanged();
}

void TrendTracker::onBalanceReply(TrendProtocol::ReplyKind kind, const QByteArray &body)
{
    if (!m_watchSource)
        return;
    const BalanceReading reading = m_watchSource->readBalance(kind, body);
    if (!reading.balance && !reading.bonus)
        return;
    m_balance = reading.balance.value_or(m_balance);
    m_bonus = reading.bonus.value_or(m_bonus);
    showBalance();
}

void TrendTracker::checkWin(const QString &winner, const QString &period)
{
    if (m_nickname.isEmpty() || m_nickname != winner)
        return;
    const QString goods = m_goodsId;
    if (loadNoticeRecord(period, goods))
        return;
    saveNoticeRecord(period, goods);
    emit won(period, goods);
}

bool TrendTracker::loadNoticeRecord(const QString &period, const QString &goodsId) const
{
    return WinNotices::announced(period, goodsId);
}

void TrendTracker::saveNoticeRecord(const QString &period, const QString &goodsId)
{
    WinNotices::markAnnounced(period, goodsId);
}
