/*
 * Works through a queue of purchase attempts, asking the platform about the one at the head. Each
 * look fetches the goods' draw list first; an attempt with an unknown outcome then needs the
 * purchase records too, while one known bought needs only the draw. A result is written to the
 * store, if there is one, and signalled, and the next attempt follows at once; without a result
 * the queue rotates and a timer starts the next look. Platform, user ID and, for draws, the
 * nickname must be set before attempts are handed in.
 */
#include "records/LedgerSettler.h"

#include "accounts/PlatformSession.h"
#include "records/RecordsProtocol.h"
#include "shell/core/ClientClock.h"
#include "shell/core/LogMask.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkReply>

using namespace RecordsProtocol;

const QString LedgerSettler::kBought = QStringLiteral("已确认购买");
const QString LedgerSettler::kNotBought = QStringLiteral("确认未购买");

namespace {

// Draws of the goods asked at each look: enough to hold a period a minute or two old.
const int kDrawsAsked = 10;

} // namespace

LedgerSettler::LedgerSettler(LedgerStore *store, QObject *parent) : QObject(parent), m_store(store)
{
    // Lets the settled and drawn signals carry a LedgerAttempt through queued connections.
    qRegisterMetaType<LedgerAttempt>();
    m_session = new PlatformSession(this);
    connect(m_session, &PlatformSession::finished, this, &LedgerSettler::onReply);
    m_wait.setSingleShot(true);
    m_wait.setInterval(kDefaultIntervalMs);
    connect(&m_wait, &QTimer::timeout, this, &LedgerSettler::look);
}

LedgerSettler::~LedgerSettler() = default;

void LedgerSettler::setType(int type)
{
    m_platform = platformFromType(type);
    m_source = m_platform ? RecordSource::of(*m_platform) : nullptr;
}

void LedgerSettler::setCookieSource(const CookieSource &source)
{
    m_session->setCookieSource(source);
}

QString LedgerSettler::settlementText(LedgerAttempt::Settlement settlement)
{
    switch (settlement) {
    case LedgerAttempt::Settlement::Bought:
        return kBought;
    case LedgerAttempt::Settlement::NotBought:
        return kNotBought;
    case LedgerAttempt::Settlement::Open:
        break;
    }
    return QString();
}

// Takes only attempts still unknown and open. While a request is running or the timer is waiting,
// the attempt is just queued, which keeps it to one request at a time.
void LedgerSettler::settle(const LedgerAttempt &attempt)
{
    if (attempt.outcome != LedgerAttempt::Outcome::Unknown ||
        attempt.settlement != LedgerAttempt::Settlement::Open)
        return;
    m_open.enqueue(attempt);
    if (m_step == Step::Idle && !m_wait.isActive())
        look();
}

void LedgerSettler::watchDraw(const LedgerAttempt &attempt)
{
    if (m_nickname.isEmpty() || !attempt.knownBought() ||
        attempt.draw != LedgerAttempt::Draw::Unknown)
        return;
    m_open.enqueue(attempt);
    if (m_step == Step::Idle && !m_wait.isActive())
        look();
}

// Without a user ID or platform this returns without starting the timer. The attempts stay queued
// until a later settle or watchDraw call tries again; the setters do not.
void LedgerSettler::look()
{
    if (m_open.isEmpty() || m_userId == 0 || !m_platform)
        return;
    const LedgerAttempt &a = m_open.head();
    // Cleared so that the previous attempt's draw cannot settle this one as not bought.
    m_drawn = false;
    m_step = Step::Draws;
    m_pending = m_session->get(historyRequest(*m_platform, a.goodsId, kDrawsAsked));
}

void LedgerSettler::onReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_pending)
        return;
    // Reset before the handlers run, because they may start the next request and store its reply
    // here.
    m_pending = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "LedgerSettler network error" << reply->error()
                           << LogMask::urlForLog(reply->url());
        m_session->resetNetwork();
        lookAgainLater();
        return;
    }
    m_session->reloadCookies();
    const QByteArray body = reply->readAll();
    if (m_step == Step::Draws)
        onDraws(body);
    else if (m_step == Step::Records)
        onRecords(body);
}

void LedgerSettler::onDraws(const QByteArray &body)
{
    const LedgerAttempt &a = m_open.head();
    const QString period = QString::number(a.period);
    const HistoryReply reply = readHistory(*m_platform, body);
    m_drawRow.reset();
    // True only if the list has rows and each is later than the attempt's period. For period 105,
    // rows 108, 107 and 106 give true; rows 106 and 105, or an empty list, give false.
    bool onlyLater = !reply.rows.isEmpty();
    for (const DrawRow &row : reply.rows) {
        if (row.period == period)
            m_drawRow = row;
        onlyLater = onlyLater && row.period.toLongLong() > a.period;
    }
    m_drawn = m_drawRow && !m_drawRow->pending;
    m_beyondList = onlyLater;
    // The purchase itself is already decided here, so only its draw is of interest and the records
    // are not asked.
    if (a.outcome != LedgerAttempt::Outcome::Unknown ||
        a.settlement != LedgerAttempt::Settlement::Open) {
        finishDraw();
        return;
    }
    // Asked after the draw list: when that showed the period drawn, these records are
    // the last word on it.
    m_step = Step::Records;
    m_pending = m_session->get(m_source->newestPurchases(m_userId, *m_session));
}

void LedgerSettler::onRecords(const QByteArray &body)
{
    const LedgerAttempt &a = m_open.head();
    const RecordList list = m_source->read(RecordSource::List::Purchases, body);
    if (!list.parsed || !list.usable) {
        lookAgainLater();
        return;
    }
    const QString period = QString::number(a.period);
    for (const Record &record : list.records) {
        if (record.goodsId == a.goodsId && record.period == period) {
            finish(LedgerAttempt::Settlement::Bought);
            return;
        }
    }
    // A missing record proves something only once the period was already drawn when the records
    // were requested. Before that the purchase may still appear, so the attempt is looked at
    // again.
    if (m_drawn)
        finish(LedgerAttempt::Settlement::NotBought);
    else
        lookAgainLater();
}

// The settlement is set before knownBought() is asked, so that a purchase just confirmed can take
// its draw from the same list. m_step turns Idle only in next(), so a slot of settled that calls
// settle() or watchDraw() directly queues its attempt without starting a second request.
void LedgerSettler::finish(LedgerAttempt::Settlement settlement)
{
    LedgerAttempt a = m_open.dequeue();
    a.settlement = settlement;
    a.settledMs = ClientClock::nowMs();
    qDebug().noquote()
        << QStringLiteral("LedgerSettler: attempt %1 %2").arg(a.id).arg(settlementText(settlement));
    if (a.knownBought() && m_drawn)
        applyDraw(a);
    if (m_store)
        m_store->update(a);
    emit settled(a);
    // Bought: the period's draw is the next thing to learn about it.
    if (a.knownBought() && a.draw == LedgerAttempt::Draw::Unknown && !m_nickname.isEmpty())
        m_open.enqueue(a);
    next();
}

void LedgerSettler::finishDraw()
{
    if (m_drawn) {
        LedgerAttempt a = m_open.dequeue();
        applyDraw(a);
        qDebug().noquote() << QStringLiteral("LedgerSettler: attempt %1 %2")
                                  .arg(a.id)
                                  .arg(a.draw == LedgerAttempt::Draw::Won ? "won" : "not won");
        if (m_store)
            m_store->update(a);
        emit drawn(a);
        next();
    } else if (m_beyondList) {
        // Drawn too long ago for the list: the ledger keeps it unknown until the next run.
        const LedgerAttempt a = m_open.dequeue();
        qDebug().noquote() << QStringLiteral("LedgerSettler: period %1 of %2 beyond the draw list")
                                  .arg(a.period)
                                  .arg(a.goodsId);
        next();
    } else {
        lookAgainLater();
    }
}

// The winner must equal the nickname exactly. A won period of 5000 shares at 10 yuan is worth
// 50000, multiplied in 64 bits; a lost one, or a won one with periodTotal 0, gets -1.
void LedgerSettler::applyDraw(LedgerAttempt &a) const
{
    if (m_nickname.isEmpty() || !m_drawRow)
        return;
    const bool won = m_drawRow->winner == m_nickname;
    a.draw = won ? LedgerAttempt::Draw::Won : LedgerAttempt::Draw::Lost;
    // A won period is worth all its shares; without their number its value is not known.
    a.wonYuan = won && a.periodTotal > 0 ? qint64(a.periodTotal) * a.unitYuan : -1;
}

void LedgerSettler::next()
{
    m_step = Step::Idle;
    if (!m_open.isEmpty())
        look();
}

// The attempt just looked at moves to the back, so A, B, C becomes B, C, A and one that stays
// undecided cannot hold up the rest.
void LedgerSettler::lookAgainLater()
{
    m_step = Step::Idle;
    // The next attempt in line gets its look first.
    if (m_open.size() > 1)
        m_open.enqueue(m_open.dequeue());
    m_wait.start();
}
