#pragma once

#include "trend/LedgerStore.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>

class QSettings;

// The user's limits on automatic buying for one sub-account, kept in config.ini:
// a daily cap (yuan spent by rules on one China day) and a stop-loss (automatic
// buying stops when the yuan spent since a chosen day, less what was won since,
// reaches it). Purchases by hand are never held back, but they count as spent.
// A purchase whose outcome is not yet known counts as spent.
struct SpendingLimits
{
    int dailyCapYuan = 0; // 0: no cap
    int stopLossYuan = 0; // 0: no stop-loss
    QDate stopLossSince;  // China date; invalid: no stop-loss

    bool any() const { return dailyCapYuan > 0 || (stopLossYuan > 0 && stopLossSince.isValid()); }

    // Under "autolimit/<platform>/<account>/…"; values that do not read count as no limit.
    static SpendingLimits load(const QSettings &config, int platformType, const QString &account);
    void save(QSettings &config, int platformType, const QString &account) const;
};

// What was spent and won, as the ledger and the win records know it.
struct SpendingSoFar
{
    qint64 ruleSpentToday = 0; // yuan, automatic purchases of this China day
    qint64 spentSince = 0;     // yuan, every purchase since stopLossSince
    qint64 wonSince = 0;       // yuan, value of the wins since stopLossSince
};

enum class LimitVerdict
{
    Allowed,
    DailyCap, // the purchase would take the day's rule spending past the cap
    StopLoss, // the loss since the chosen day would pass the stop-loss
};

// Whether a rule may buy `yuan` more. Reaching a limit exactly is allowed; passing it is not.
LimitVerdict judgeRulePurchase(const SpendingLimits &limits, const SpendingSoFar &soFar,
                               qint64 yuan);
// The toast and ledger text of a held-back rule: "卡位2 未触发：已达每日限额 100 元".
QString limitNotice(LimitVerdict verdict, const SpendingLimits &limits, int ruleNumber);

// What one sub-account's ledger says was spent and won, kept as attempts are recorded,
// settled and drawn: a rule's check adds a few sums in memory and never waits on the file.
// A won period counts once, however many purchases it had, on the China day of the first.
class SpendingTally
{
public:
    // Starts again from the attempts (the ledger's, of one sub-account).
    void load(const QVector<LedgerAttempt> &attempts);
    // Starts again from a ledger file: rows that can no longer change are summed by SQLite,
    // only those a settlement or a draw may still change come over one by one (an open
    // unknown; a purchase known bought, not drawn yet and triggered at `drawsSinceMs` or
    // later). False when the file could not be read (the tally is then empty).
    bool load(const QString &path, int platform, const QString &account, qint64 drawsSinceMs);
    // The attempt's new state replaces what it counted before.
    void note(const LedgerAttempt &attempt);
    // `today` and `since` are China dates; an invalid `since` counts nothing since.
    SpendingSoFar soFar(const QDate &today, const QDate &since) const;

private:
    struct Counted
    {
        QDate day;
        bool byRule = false;
        qint64 yuan = 0;
    };
    struct Win
    {
        QDate day;
        qint64 yuan = 0;
    };
    void add(const Counted &counted, qint64 sign);

    QHash<qint64, Counted> m_counted; // by attempt id
    QMap<QDate, qint64> m_spentByDay;
    QMap<QDate, qint64> m_ruleSpentByDay;
    QHash<QString, Win> m_wins; // by goods and period
};
