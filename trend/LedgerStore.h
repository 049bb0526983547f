#pragma once

#include "trend/Backtest.h"

#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

class QSqlDatabase;
class QSqlQuery;

// One purchase attempt, by hand or by a "卡位" rule, from its trigger to its outcome.
struct LedgerAttempt
{
    enum class Outcome
    {
        Pending = 0, // no outcome yet
        Succeeded = 1,
        Refused = 2,         // the platform said no: its state or page text is kept
        TransportFailed = 3, // a request failed before the payment was asked for
        Unknown = 4,
        Held = 5, // a rule in range held back by a spending limit: nothing was asked
    };
    // How an unknown outcome was settled from the platform's purchase records.
    enum class Settlement
    {
        Open = 0,
        Bought = 1,    // "已确认购买"
        NotBought = 2, // "确认未购买"
    };
    // Whether this sub-account won the period of a purchase known bought, from the goods'
    // draw list. Unknown while the period is not drawn or the list could not be read.
    enum class Draw
    {
        Unknown = 0,
        Won = 1,
        Lost = 2,
    };

    qint64 id = 0;
    QString vendorUser;
    QString account; // the sub-account's login name
    int platform = 0;
    QString goodsId;
    QString goodsName;
    int period = 0;
    int quantity = 0;
    int unitYuan = 1; // yuan per share
    int rule = 0;     // 0: by hand; 1 to 5: the "卡位" rule
    int ruleLow = 0;
    int ruleHigh = 0;
    int soldAtTrigger = -1; // -1: not known
    // Milliseconds since the epoch; 0 while the step has not happened.
    qint64 triggeredMs = 0;
    qint64 firstRequestMs = 0;
    qint64 outcomeMs = 0;
    Outcome outcome = Outcome::Pending;
    int platformState = 0;
    QString outcomeText;
    Settlement settlement = Settlement::Open;
    qint64 settledMs = 0;
    int periodTotal = -1; // the period's shares when it was triggered; -1: not known
    Draw draw = Draw::Unknown;
    qint64 wonYuan = -1; // a won period's total shares x yuan per share; -1: not known

    // Succeeded, or unknown and found in the platform's records.
    bool knownBought() const;
    // The yuan the attempt may have taken: also a purchase under way or unknown and not
    // settled as not bought.
    qint64 yuanMaybeSpent() const;

    bool operator==(const LedgerAttempt &other) const;
    bool operator!=(const LedgerAttempt &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(LedgerAttempt)

// The purchase ledger, "ledger.db" beside config.ini: SQLite through Qt SQL in WAL mode.
// Writes go to a queue that a thread of the store empties with a connection of its own,
// so a write costs its caller a lock and a copy. A write "has returned" once its
// transaction committed; waitForCommitted tells when.
class LedgerStore : public QObject
{
    Q_OBJECT

public:
    static const int kSchemaVersion;
    static const QString kTable;

    // "ledger.db" in the folder of config.ini (the working directory).
    static QString defaultPath();
    // The program's ledger at defaultPath(), opened on first use (GUI thread) and closed with
    // the application.
    static LedgerStore *shared();

    explicit LedgerStore(const QString &path, QObject *parent = nullptr);
    // Commits what is queued, then stops the writer.
    ~LedgerStore() override;

    bool isOpen() const { return m_open; }
    QString errorText() const;
    QString path() const { return m_path; }

    // Gives the attempt the next id and queues it; returns the id (0 when the store is not open).
    qint64 add(LedgerAttempt &attempt);
    // The id the last add gave (or the file's highest when none yet).
    qint64 lastId() const;
    // Queues the attempt's new state (same id).
    void update(const LedgerAttempt &attempt);
    // The number of the last write queued; writes are numbered from 1.
    quint64 lastQueued() const;
    // Blocks until write `write` committed (true) or failed or the time ran out (false).
    bool waitForCommitted(quint64 write, int timeoutMs = 30000) const;
    bool flush(int timeoutMs = 30000) const { return waitForCommitted(lastQueued(), timeoutMs); }

    // Opens a connection of its own under `connectionName` (WAL, busy wait) and brings the
    // schema up to date. False with the reason in *error when the file cannot be used.
    static bool openConnection(const QString &path, const QString &connectionName,
                               QString *error = nullptr);
    // Every attempt in a file, in id order; for readers that are not the writer.
    static QVector<LedgerAttempt> readAll(const QString &path, bool *ok = nullptr);
    // The attempts of a sub-account whose unknown outcome is not settled yet, oldest first.
    static QVector<LedgerAttempt> openUnknowns(const QString &path, int platform,
                                               const QString &account);
    // How far back a purchase's draw is looked for: an older period has left the draw list.
    static constexpr qint64 kDrawWatchMs = 2 * 24 * 3600 * 1000LL;
    // The purchases of a sub-account known bought whose draw is not known yet, triggered at
    // `sinceMs` or later, oldest first.
    static QVector<LedgerAttempt> undrawnPurchases(const QString &path, int platform,
                                                   const QString &account, qint64 sinceMs);
    // Every attempt of a sub-account, in id order.
    static QVector<LedgerAttempt> attemptsOf(const QString &path, int platform,
                                             const QString &account);
    static LedgerAttempt fromQuery(const QSqlQuery &query);

    // Queues drawn periods of one goods, for the backtest. A period kept before stays as it
    // is, save that a total it lacked (0: the list did not carry one) is filled in. Periods
    // that are not numbers, or whose position cannot be one of their shares, are left out.
    void addDrawnPeriods(int platform, const QString &goodsId,
                         const QVector<Backtest::DrawnPeriod> &periods);
    // The kept periods of one goods, oldest first, each once.
    static QVector<Backtest::DrawnPeriod>
    readDrawnPeriods(const QString &path, int platform, const QString &goodsId, bool *ok = nullptr);

signals:
    // From the writer thread: every write up to `write` is committed.
    void committed(quint64 write);
    void writeFailed(const QString &error);

private:
    class Writer;
    struct Pending
    {
        quint64 number = 0;
        LedgerAttempt attempt;
        // A write of drawn periods instead of an attempt when not empty.
        QVector<Backtest::DrawnPeriod> draws;
        int drawsPlatform = 0;
        QString drawsGoodsId;
    };
    void queue(const LedgerAttempt &attempt);
    void queue(Pending pending);
    void writerLoop();
    static bool writeDraws(QSqlQuery &upsertDraw, const Pending &pending, QString *error);

    QString m_path;
    QString m_connection;
    bool m_open = false;
    QThread *m_thread = nullptr;

    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    QVector<Pending> m_queue;
    QVector<quint64> m_failed; // writes whose transaction did not commit
    QString m_error;
    quint64 m_queued = 0;
    quint64 m_done = 0; // committed or failed
    qint64 m_lastId = 0;
    bool m_ready = false;
    bool m_stopping = false;
};
