#pragma once

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// What the "下单记录" tab shows of the ledger: one sub-account's attempts, optionally of one
// China day (the platforms count days in UTC+8) and one kind of outcome.
struct LedgerFilter
{
    enum class Outcome
    {
        All,
        Succeeded,
        Refused,
        TransportFailed,
        Unknown, // settled or not
        Held,    // "未触发": a rule held back by a spending limit
    };
    int platform = 0;
    QString account;
    QDate day; // invalid: every day
    Outcome outcome = Outcome::All;
    bool rulesOnly = false; // purchases by a "卡位" rule, not by hand
};

struct LedgerTotals
{
    bool read = false;
    qint64 attempts = 0;     // not counting rules held back by a limit
    qint64 sharesBought = 0; // succeeded, or unknown and found in the records
    qint64 yuanSpent = 0;    // also an unknown not yet settled: the money may be gone
    qint64 unknown = 0;      // unknown and not settled
};

// How long purchases took, counted in buckets of milliseconds: from the trigger to the
// first request, and from the first request to the outcome.
struct LedgerLatency
{
    static const QStringList kBuckets; // the buckets' captions
    static const QVector<qint64>
        kUpTo; // each bucket's upper bound (ms, exclusive); the last has none
    QVector<int> toFirstRequest;
    QVector<int> toOutcome;
};

// A read connection of its own to a ledger file, on the thread that made it; the writer's
// commits show in its next query (WAL).
class LedgerView
{
public:
    static const QStringList kHeaders;

    explicit LedgerView(const QString &path);
    ~LedgerView();
    LedgerView(const LedgerView &) = delete;
    LedgerView &operator=(const LedgerView &) = delete;

    bool isOpen() const { return m_open; }
    // The rows of the filter, newest first, one column per header, as text.
    QSqlQuery rows(const LedgerFilter &filter) const;
    LedgerTotals totals(const LedgerFilter &filter) const;
    // Attempts whose first request went; the second only those with an outcome.
    LedgerLatency latency(const LedgerFilter &filter) const;
    // Every row of the filter as CSV in UTF-8 with a byte-order mark (spreadsheet programs
    // take a file without it for the local code page).
    bool exportCsv(const LedgerFilter &filter, QIODevice *out) const;

    // China midnight of `day` in milliseconds since the epoch.
    static qint64 dayStartMs(const QDate &day);

private:
    QString m_connection;
    bool m_open = false;
};
