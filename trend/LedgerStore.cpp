/*
 * Keeps purchase attempts and drawn periods in one SQLite file, written by a single background
 * thread and read through short-lived connections. Callers queue Pending entries under m_mutex and
 * return without waiting for the disk; writerLoop takes whatever has gathered, commits it as one
 * transaction and reports by number through m_done, m_failed and the signals. m_changed announces
 * opening, new work, stopping and commits alike. The constructor blocks until the opening has been
 * tried, so m_open is settled before anyone can queue. The read functions take a path and open and
 * close a connection of their own per call.
 */
#include "trend/LedgerStore.h"

#include "shell/core/ClientClock.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

const QString LedgerStore::kTable = QStringLiteral("attempts");

namespace {

const QString kFileName = QStringLiteral("ledger.db");
// bindAttempt binds and fromQuery reads by position in this list, so a new column goes at the same
// place in all three, and kColumnCount grows with it.
const QString kColumns = QStringLiteral(
    "id, vendor_user, account, platform, goods_id, goods_name, period, quantity, unit_yuan, "
    "rule, rule_low, rule_high, sold_at_trigger, triggered_ms, first_request_ms, outcome_ms, "
    "outcome, platform_state, outcome_text, settlement, settled_ms, period_total, draw, won_yuan");
const int kColumnCount = 24;

// Step n brings a file from schema version n to n + 1. A new version appends a step and
// never edits one that shipped.
const QVector<QStringList> kMigrations = {
    {QStringLiteral("CREATE TABLE attempts ("
                    "id INTEGER PRIMARY KEY, vendor_user TEXT NOT NULL, account TEXT NOT NULL, "
                    "platform INTEGER NOT NULL, goods_id TEXT NOT NULL, goods_name TEXT NOT NULL, "
                    "period INTEGER NOT NULL, quantity INTEGER NOT NULL, "
                    "unit_yuan INTEGER NOT NULL DEFAULT 1, rule INTEGER NOT NULL, "
                    "rule_low INTEGER NOT NULL, rule_high INTEGER NOT NULL, "
                    "sold_at_trigger INTEGER NOT NULL, triggered_ms INTEGER NOT NULL, "
                    "first_request_ms INTEGER NOT NULL, outcome_ms INTEGER NOT NULL, "
                    "outcome INTEGER NOT NULL, platform_state INTEGER NOT NULL, "
                    "outcome_text TEXT NOT NULL, settlement INTEGER NOT NULL, "
                    "settled_ms INTEGER NOT NULL)"),
     // The tab lists one sub-account's attempts by time.
     QStringLiteral("CREATE INDEX attempts_by_account ON attempts (platform, account, "
                    "triggered_ms)")},
    // The tab's totals and latency buckets read every attempt of a filter: an index that
    // holds all they need spares a long ledger's table.
    {QStringLiteral("DROP INDEX attempts_by_account"),
     QStringLiteral("CREATE INDEX attempts_by_account ON attempts (platform, account, "
                    "triggered_ms, outcome, settlement, quantity, unit_yuan, first_request_ms, "
                    "outcome_ms)")},
    // Drawn periods of the goods watched or looked up, which the backtest replays. The
    // platform's lists repeat a period many times: it is kept once.
    {QStringLiteral("CREATE TABLE drawn_periods ("
                    "platform INTEGER NOT NULL, goods_id TEXT NOT NULL, period INTEGER NOT NULL, "
                    "total INTEGER NOT NULL, position INTEGER NOT NULL, "
                    "value_yuan REAL NOT NULL, seen_ms INTEGER NOT NULL, "
                    "PRIMARY KEY (platform, goods_id, period)) WITHOUT ROWID")},
    // Wins of purchases known bought, for the stop-loss: the period's shares are kept from
    // the trigger, the draw and the win's value once the draw list names the winner.
    {QStringLiteral("ALTER TABLE attempts ADD COLUMN period_total INTEGER NOT NULL DEFAULT -1"),
     QStringLiteral("ALTER TABLE attempts ADD COLUMN draw INTEGER NOT NULL DEFAULT 0"),
     QStringLiteral("ALTER TABLE attempts ADD COLUMN won_yuan INTEGER NOT NULL DEFAULT -1")},
};

// value_yuan 0: a win is worth the period's total.
const QString kUpsertDraw = QStringLiteral(
    "INSERT INTO drawn_periods (platform, goods_id, period, total, position, value_yuan, "
    "seen_ms) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (platform, goods_id, period) DO UPDATE "
    "SET total = excluded.total, value_yuan = excluded.value_yuan "
    "WHERE drawn_periods.total = 0 AND excluded.total > 0");

// Connection names are shared by the whole process, and a second addDatabase with the same name
// replaces the first. The counter is atomic because the writer and the readers may run on
// different threads.
QAtomicInteger<quint64> g_connectionNumber;

QString uniqueConnectionName(const char *use)
{
    return QStringLiteral("ledger-%1-%2").arg(QLatin1String(use)).arg(++g_connectionNumber);
}

bool exec(QSqlQuery &query, const QString &sql, QString *error)
{
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text() + QStringLiteral(" (") + sql + QLatin1Char(')');
    return false;
}

// Brings the file to the current schema, starting at the version stored in the file itself. A new
// file reports 0 and runs all four steps; a file at 2 runs the steps at index 2 and 3 and ends at
// 4. Readers pass through here as well as the writer, so a reader may be the one that creates the
// tables.
bool migrate(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    if (!exec(query, QStringLiteral("PRAGMA user_version"), error) || !query.next())
        return false;
    const int version = query.value(0).toInt();
    if (version > kMigrations.size()) {
        // Written by a newer program: its rows may mean what this one cannot tell.
        if (error)
            *error = QStringLiteral("ledger schema %1 is newer than %2")
                         .arg(version)
                         .arg(kMigrations.size());
        return false;
    }
    // One transaction per step: an interruption leaves the file at the last finished version, and
    // the next opening goes on from there.
    for (int step = version; step < kMigrations.size(); ++step) {
        if (!db.transaction()) {
            if (error)
                *error = db.lastError().text();
            return false;
        }
        bool ok = true;
        for (const QString &sql : kMigrations.at(step))
            ok = ok && exec(query, sql, error);
        // The version is raised inside the step's transaction; otherwise a step could be applied
        // and yet run again, and a second CREATE TABLE would fail.
        ok = ok && exec(query, QStringLiteral("PRAGMA user_version = %1").arg(step + 1), error);
        if (!ok || !db.commit()) {
            db.rollback();
            return false;
        }
    }
    return true;
}

// Qt binds a null QString as SQL NULL; the columns hold text.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

void bindAttempt(QSqlQuery &query, const LedgerAttempt &a)
{
    query.addBindValue(a.id);
    query.addBindValue(text(a.vendorUser));
    query.addBindValue(text(a.account));
    query.addBindValue(a.platform);
    query.addBindValue(text(a.goodsId));
    query.addBindValue(text(a.goodsName));
    query.addBindValue(a.period);
    query.addBindValue(a.quantity);
    query.addBindValue(a.unitYuan);
    query.addBindValue(a.rule);
    query.addBindValue(a.ruleLow);
    query.addBindValue(a.ruleHigh);
    query.addBindValue(a.soldAtTrigger);
    query.addBindValue(a.triggeredMs);
    query.addBindValue(a.firstRequestMs);
    query.addBindValue(a.outcomeMs);
    query.addBindValue(int(a.outcome));
    query.addBindValue(a.platformState);
    query.addBindValue(text(a.outcomeText));
    query.addBindValue(int(a.settlement));
    query.addBindValue(a.settledMs);
    query.addBindValue(a.periodTotal);
    query.addBindValue(int(a.draw));
    query.addBindValue(a.wonYuan);
}

// The attempts of one sub-account that `condition` (with its values after platform and
// account) selects, in id order.
QVector<LedgerAttempt> selectOf(const QString &path, int platform, const QString &account,
                                const QString &condition, const QVariantList &values)
{
    QVector<LedgerAttempt> found;
    const QString name = uniqueConnectionName("select");
    if (LedgerStore::openConnection(path, name)) {
        // The query lives in the inner block because it must be gone before removeDatabase; Qt
        // warns about a connection still in use, and its queries stop working.
        QSqlQuery query(QSqlDatabase::database(name, false));
        query.setForwardOnly(true);
        query.prepare(
            QStringLiteral(
                "SELECT %1 FROM attempts WHERE platform = ? AND account = ?%2 ORDER BY id")
                .arg(kColumns, condition));
        query.addBindValue(platform);
        query.addBindValue(account);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (query.exec()) {
            while (query.next())
                found.append(LedgerStore::fromQuery(query));
        }
    }
    QSqlDatabase::removeDatabase(name);
    // An empty result also stands for a file that could not be read; readAll and readDrawnPeriods
    // tell the two apart through ok.
    return found;
}

} // namespace

// Relies on kMigrations standing above it: globals of one source file are initialised in the order
// of their definitions.
const int LedgerStore::kSchemaVersion = kMigrations.size();

// Compares all 24 stored values; a new column belongs here as well, or two differing attempts
// count as equal.
bool LedgerAttempt::operator==(const LedgerAttempt &o) const
{
    return id == o.id && vendorUser == o.vendorUser && account == o.account &&
           platform == o.platform && goodsId == o.goodsId && goodsName == o.goodsName &&
           period == o.period && quantity == o.quantity && unitYuan == o.unitYuan &&
           rule == o.rule && ruleLow == o.ruleLow && ruleHigh == o.ruleHigh &&
           soldAtTrigger == o.soldAtTrigger && triggeredMs == o.triggeredMs &&
           firstRequestMs == o.firstRequestMs && outcomeMs == o.outcomeMs && outcome == o.outcome &&
           platformState == o.platformState && outcomeText == o.outcomeText &&
           settlement == o.settlement && settledMs == o.settledMs && periodTotal == o.periodTotal &&
           draw == o.draw && wonYuan == o.wonYuan;
}

// An Unknown outcome counts only once its settlement says Bought. undrawnPurchases states the same
// rule in SQL, so the two change together.
bool LedgerAttempt::knownBought() const
{
    return outcome == Outcome::Succeeded ||
           (outcome == Outcome::Unknown && settlement == Settlement::Bought);
}

// Takes the cautious side: 5 shares at 1 yuan count as 5 while the outcome is Pending or Unknown,
// and as 0 once an Unknown is settled as NotBought or when the outcome is one such as Refused. The
// cast comes before the product, which is therefore computed in 64 bits.
qint64 LedgerAttempt::yuanMaybeSpent() const
{
    const bool mayHaveSpent = outcome == Outcome::Succeeded || outcome == Outcome::Pending ||
                              (outcome == Outcome::Unknown && settlement != Settlement::NotBought);
    return mayHaveSpent ? qint64(quantity) * unitYuan : 0;
}

QString LedgerStore::defaultPath()
{
    // config.ini is opened by its bare name, so it lives in the working directory.
    return QDir::current().absoluteFilePath(kFileName);
}

LedgerStore *LedgerStore::shared()
{
    // The application owns the store, so the store's destructor writes out the queue at shutdown.
    // The QPointer then turns null, and a later call creates a new store instead of returning a
    // dangling pointer.
    static QPointer<LedgerStore> store;
    if (!store)
        store = new LedgerStore(defaultPath(), QCoreApplication::instance());
    return store;
}

// On false the connection name is still registered: the caller removes it in either case, once its
// queries are gone.
bool LedgerStore::openConnection(const QString &path, const QString &connectionName, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // The writer may hold the file for a commit; readers and a second program wait for it.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    if (!exec(query, QStringLiteral("PRAGMA journal_mode = WAL"), error) || !query.next())
        return false;
    if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        if (error)
            *error = QStringLiteral("journal mode %1").arg(query.value(0).toString());
        return false;
    }
    // A committed attempt survives a crash of the program and of the machine.
    if (!exec(query, QStringLiteral("PRAGMA synchronous = FULL"), error))
        return false;
    return migrate(db, error);
}

LedgerAttempt LedgerStore::fromQuery(const QSqlQuery &q)
{
    LedgerAttempt a;
    a.id = q.value(0).toLongLong();
    a.vendorUser = q.value(1).toString();
    a.account = q.value(2).toString();
    a.platform = q.value(3).toInt();
    a.goodsId = q.value(4).toString();
    a.goodsName = q.value(5).toString();
    a.period = q.value(6).toInt();
    a.quantity = q.value(7).toInt();
    a.unitYuan = q.value(8).toInt();
    a.rule = q.value(9).toInt();
    a.ruleLow = q.value(10).toInt();
    a.ruleHigh = q.value(11).toInt();
    a.soldAtTrigger = q.value(12).toInt();
    a.triggeredMs = q.value(13).toLongLong();
    a.firstRequestMs = q.value(14).toLongLong();
    a.outcomeMs = q.value(15).toLongLong();
    a.outcome = LedgerAttempt::Outcome(q.value(16).toInt());
    a.platformState = q.value(17).toInt();
    a.outcomeText = q.value(18).toString();
    a.settlement = LedgerAttempt::Settlement(q.value(19).toInt());
    a.settledMs = q.value(20).toLongLong();
    a.periodTotal = q.value(21).toInt();
    a.draw = LedgerAttempt::Draw(q.value(22).toInt());
    a.wonYuan = q.value(23).toLongLong();
    return a;
}

QVector<LedgerAttempt> LedgerStore::readAll(const QString &path, bool *ok)
{
    QVector<LedgerAttempt> all;
    const QString name = uniqueConnectionName("read");
    // Turns true once the SELECT has run, so an empty ledger is reported as ok with no rows.
    bool read = false;
    if (openConnection(path, name)) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        if (query.exec(QStringLiteral("SELECT %1 FROM attempts ORDER BY id").arg(kColumns))) {
            read = true;
            while (query.next())
                all.append(fromQuery(query));
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (ok)
        *ok = read;
    return all;
}

QVector<LedgerAttempt> LedgerStore::openUnknowns(const QString &path, int platform,
                                                 const QString &account)
{
    return selectOf(path, platform, account, QStringLiteral(" AND outcome = ? AND settlement = ?"),
                    {int(LedgerAttempt::Outcome::Unknown), int(LedgerAttempt::Settlement::Open)});
}

QVector<LedgerAttempt> LedgerStore::undrawnPurchases(const QString &path, int platform,
                                                     const QString &account, qint64 sinceMs)
{
    // The outer brackets around the OR matter: the condition is appended to the platform and
    // account tests, and without them the second alternative would stand apart from those tests
    // and let in other accounts. An attempt triggered exactly at sinceMs is included.
    return selectOf(path, platform, account,
                    QStringLiteral(" AND (outcome = ? OR (outcome = ? AND settlement = ?)) "
                                   "AND draw = ? AND triggered_ms >= ?"),
                    {int(LedgerAttempt::Outcome::Succeeded), int(LedgerAttempt::Outcome::Unknown),
                     int(LedgerAttempt::Settlement::Bought), int(LedgerAttempt::Draw::Unknown),
                     sinceMs});
}

QVector<LedgerAttempt> LedgerStore::attemptsOf(const QString &path, int platform,
                                               const QString &account)
{
    return selectOf(path, platform, account, QString(), {});
}

QVector<Backtest::DrawnPeriod> LedgerStore::readDrawnPeriods(const QString &path, int platform,
                                                             const QString &goodsId, bool *ok)
{
    QVector<Backtest::DrawnPeriod> periods;
    const QString name = uniqueConnectionName("draws");
    bool read = false;
    if (openConnection(path, name)) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        query.prepare(QStringLiteral("SELECT period, total, position, value_yuan FROM "
                                     "drawn_periods WHERE platform = ? AND goods_id = ? "
                                     "ORDER BY period"));
        query.addBindValue(platform);
        query.addBindValue(goodsId);
        if (query.exec()) {
            read = true;
            while (query.next())
                periods.append({QString::number(query.value(0).toLongLong()),
                                query.value(1).toInt(), query.value(2).toInt(),
                                query.value(3).toDouble()});
        }
    }
    QSqlDatabase::removeDatabase(name);
    // A list without totals (NetEase's draw list) left 0: such a period takes the total of the
    // goods' newest period that has one, as the chart takes the watch page's total for every
    // period it lists. Without any, the period cannot be replayed and is left out.
    int newestTotal = 0;
    // Periods come in ascending order, so the walk from the back meets the newest first. Totals 0,
    // 100, 0, 120, 0 give newestTotal 120 and become 120, 100, 120, 120, 120.
    for (auto p = periods.crbegin(); p != periods.crend() && newestTotal == 0; ++p)
        newestTotal = p->total;
    for (Backtest::DrawnPeriod &p : periods) {
        if (p.total == 0)
            p.total = newestTotal;
    }
    if (ok)
        *ok = read;
    return Backtest::usable(periods);
}

// Sorts out unusable periods before they reach the writer: the period has to be a number for its
// INTEGER column, the position at least 1 and within the total. A total of 0 means not known and
// passes with any position from 1, so position 37 of 0 is kept while 101 of 100 is dropped.
void LedgerStore::addDrawnPeriods(int platform, const QString &goodsId,
                                  const QVector<Backtest::DrawnPeriod> &periods)
{
    Pending pending;
    pending.drawsPlatform = platform;
    pending.drawsGoodsId = goodsId;
    for (const Backtest::DrawnPeriod &p : periods) {
        bool number = false;
        p.period.toLongLong(&number);
        if (number && p.position >= 1 && p.total >= 0 && (p.total == 0 || p.position <= p.total))
            pending.draws.append(p);
    }
    // An empty list must not be queued: writerLoop tells draws from an attempt by the list being
    // non-empty, and would write a blank attempt row.
    if (m_open && !goodsId.isEmpty() && !pending.draws.isEmpty())
        queue(std::move(pending));
}

LedgerStore::LedgerStore(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_connection(uniqueConnectionName("write"))
{
    m_thread = QThread::create([this] { writerLoop(); });
    m_thread->setObjectName(QStringLiteral("ledger writer"));
    m_thread->start();
    // Opening (and migrating) happens once, on the writer's own connection.
    QMutexLocker lock(&m_mutex);
    // Without this wait, add could read m_open before the writer has set it and drop the attempt,
    // and m_lastId would not yet cover the ids in the file. It is a loop because a wait can wake
    // before m_ready is set.
    while (!m_ready)
        m_changed.wait(&m_mutex);
    if (!m_open)
        qWarning().noquote() << QStringLiteral("LedgerStore: %1: %2").arg(m_path, m_error);
}

// The writer leaves its loop only with an empty queue, so what was queued before this point still
// gets its turn. The lock is released before the thread is waited for, since the writer needs it
// to finish.
LedgerStore::~LedgerStore()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_changed.wakeAll();
    }
    m_thread->wait();
    delete m_thread;
}

QString LedgerStore::errorText() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

// Returns the new id before the row is on disk; 0 means the file could not be opened, and the
// attempt is left as it was. Ids continue from the largest in the file: with 41 stored, the next
// is 42.
qint64 LedgerStore::add(LedgerAttempt &attempt)
{
    if (!m_open)
        return 0;
    {
        QMutexLocker lock(&m_mutex);
        attempt.id = ++m_lastId;
    }
    queue(attempt);
    return attempt.id;
}

qint64 LedgerStore::lastId() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastId;
}

// Queues the whole attempt again under its id, and the later write replaces the row; an attempt
// without a positive id is ignored.
void LedgerStore::update(const LedgerAttempt &attempt)
{
    if (m_open && attempt.id > 0)
        queue(attempt);
}

void LedgerStore::queue(const LedgerAttempt &attempt)
{
    Pending pending;
    pending.attempt = attempt;
    queue(std::move(pending));
}

void LedgerStore::queue(Pending pending)
{
    QMutexLocker lock(&m_mutex);
    // The number is given under the same lock that appends, so queue order and number order agree;
    // m_done relies on that.
    pending.number = ++m_queued;
    m_queue.append(std::move(pending));
    m_changed.wakeAll();
}

quint64 LedgerStore::lastQueued() const
{
    QMutexLocker lock(&m_mutex);
    return m_queued;
}

// Blocks until the write has been dealt with or the time is up; false covers both a timeout and a
// failed write. m_done alone cannot tell success, as it also moves past a batch that was rolled
// back. The deadline is fixed before the loop, so wake-ups for other reasons do not extend the
// wait.
bool LedgerStore::waitForCommitted(quint64 write, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (m_done < write) {
        if (!m_changed.wait(&m_mutex, deadline))
            return false;
    }
    return !m_failed.contains(write);
}

// Opens, uses and closes the connection on this one thread, since a Qt database connection may be
// used only by the thread that made it. Even after a failed opening it sets m_ready, or the
// constructor would wait for good.
void LedgerStore::writerLoop()
{
    QString error;
    const bool open = openConnection(m_path, m_connection, &error);
    qint64 lastId = 0;
    if (open) {
        QSqlQuery max(QSqlDatabase::database(m_connection, false));
        if (max.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM attempts")) && max.next())
            lastId = max.value(0).toLongLong();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_open = open;
        m_error = error;
        m_lastId = lastId;
        m_ready = true;
        m_changed.wakeAll();
    }
    if (open) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery upsert(db);
        // Serves add and update alike: a new id makes a row, a known one replaces it whole, so
        // each of the 24 columns has to be bound, as one "?" and 23 times ", ?".
        upsert.prepare(QStringLiteral("INSERT OR REPLACE INTO attempts (%1) VALUES (?%2)")
                           .arg(kColumns, QStringLiteral(", ?").repeated(kColumnCount - 1)));
        QSqlQuery upsertDraw(db);
        // The conflict clause only fills gaps: a stored total of 0 takes a later 100 along with
        // its value, a stored 100 stays, and position and seen_ms keep what the first sighting
        // wrote.
        upsertDraw.prepare(kUpsertDraw);
        for (;;) {
            QVector<Pending> batch;
            {
                QMutexLocker lock(&m_mutex);
                while (m_queue.isEmpty() && !m_stopping)
                    m_changed.wait(&m_mutex);
                if (m_queue.isEmpty())
                    break;
                // The swap empties the queue in one step, so callers can go on queuing while the
                // batch is written without the lock.
                batch.swap(m_queue);
            }
            // What queued up while the last commit ran goes in one transaction.
            bool ok = db.transaction();
            for (const Pending &p : qAsConst(batch)) {
                if (!ok)
                    break;
                if (!p.draws.isEmpty()) {
                    ok = writeDraws(upsertDraw, p, &error);
                    continue;
                }
                bindAttempt(upsert, p.attempt);
                ok = upsert.exec();
                if (!ok)
                    error = upsert.lastError().text();
            }
            ok = ok && db.commit();
            if (!ok) {
                // Still empty when it was the transaction's begin or commit that failed, not a
                // statement.
                if (error.isEmpty())
                    error = db.lastError().text();
                db.rollback();
                qWarning().noquote() << QStringLiteral("LedgerStore: write failed: %1").arg(error);
            }
            {
                QMutexLocker lock(&m_mutex);
                if (!ok) {
                    // The rollback undid the whole batch, so writes that ran well before the
                    // failing one are failures too. With writes 5 to 8 and an error at 7, all four
                    // are listed, and m_done still moves to 8 so that waiters wake.
                    for (const Pending &p : qAsConst(batch))
                        m_failed.append(p.number);
                    m_error = error;
                }
                m_done = batch.constLast().number;
                m_changed.wakeAll();
            }
            // The signals go out after the lock is released, so a slot run directly on this thread
            // can call back into the store.
            if (ok)
                emit committed(batch.constLast().number);
            else
                emit writeFailed(error);
            error.clear();
        }
        // Both queries and db hold on to the connection; all three are let go before
        // removeDatabase, as Qt requires.
        upsert = QSqlQuery();
        upsertDraw = QSqlQuery();
        db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Runs inside the caller's transaction, so a failure in the middle takes back the periods already
// written. The periods of one list share one seen_ms.
bool LedgerStore::writeDraws(QSqlQuery &upsertDraw, const Pending &pending, QString *error)
{
    const qint64 now = ClientClock::nowMs();
    for (const Backtest::DrawnPeriod &p : pending.draws) {
        upsertDraw.addBindValue(pending.drawsPlatform);
        upsertDraw.addBindValue(pending.drawsGoodsId);
        upsertDraw.addBindValue(p.period.toLongLong());
        upsertDraw.addBindValue(p.total);
        upsertDraw.addBindValue(p.position);
        upsertDraw.addBindValue(p.value);
        upsertDraw.addBindValue(now);
        if (!upsertDraw.exec()) {
            *error = upsertDraw.lastError().text();
            return false;
        }
    }
    return true;
}
