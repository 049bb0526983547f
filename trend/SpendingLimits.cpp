/*
 * Stores a sub-account's limits on automatic buying in QSettings, judges a rule's purchase against
 * them and keeps the sums that judgement needs. SpendingTally books yuan under China days, filled
 * from a list of attempts or from a ledger file, and note() later swaps an attempt's old amount
 * for its new one. soFar() reduces those days to a SpendingSoFar, judgeRulePurchase() compares it
 * with the SpendingLimits, and limitNotice() words a refusal. Both load() overloads clear the
 * tally first, so attempts noted before a load are forgotten unless the load brings them back.
 */
#include "trend/SpendingLimits.h"

#include "shell/core/ChinaTime.h"

#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Shared by load() and save() so both reach the same keys: platform 1 and account "abc" give
// "autolimit/1/abc".
QString groupOf(int platformType, const QString &account)
{
    return QStringLiteral("autolimit/%1/%2").arg(platformType).arg(account);
}

// A missing key, text that is not a number and a negative number come out as 0, which the limits
// read as "none".
int positive(const QVariant &value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n > 0 ? n : 0;
}

} // namespace

SpendingLimits SpendingLimits::load(const QSettings &config, int platformType,
                                    const QString &account)
{
    const QString group = groupOf(platformType, account) + QLatin1Char('/');
    SpendingLimits limits;
    limits.dailyCapYuan = positive(config.value(group + QStringLiteral("dailycap")));
    limits.stopLossYuan = positive(config.value(group + QStringLiteral("stoploss")));
    // A missing or malformed date gives an invalid QDate, which switches the stop-loss off even
    // when its amount is set.
    limits.stopLossSince = QDate::fromString(
        config.value(group + QStringLiteral("stoplosssince")).toString(), Qt::ISODate);
    return limits;
}

void SpendingLimits::save(QSettings &config, int platformType, const QString &account) const
{
    config.beginGroup(groupOf(platformType, account));
    config.setValue(QStringLiteral("dailycap"), dailyCapYuan);
    config.setValue(QStringLiteral("stoploss"), stopLossYuan);
    // An invalid date is written as an empty string, which load() turns back into an invalid date.
    config.setValue(QStringLiteral("stoplosssince"), stopLossSince.toString(Qt::ISODate));
    config.endGroup();
    // Writes the file now instead of leaving it to QSettings' own later sync.
    config.sync();
}

// The daily cap is tested first, so a purchase that would break both limits is reported as
// DailyCap. With a cap of 100 and 90 spent by rules today, 10 more is allowed and 11 is not.
LimitVerdict judgeRulePurchase(const SpendingLimits &limits, const SpendingSoFar &soFar,
                               qint64 yuan)
{
    if (limits.dailyCapYuan > 0 && soFar.ruleSpentToday + yuan > limits.dailyCapYuan)
        return LimitVerdict::DailyCap;
    // Wins reduce the loss: with 300 spent, 120 won and a stop-loss of 200, a purchase of 20 gives
    // exactly 200 and passes, while 21 is held back.
    if (limits.stopLossYuan > 0 && limits.stopLossSince.isValid() &&
        soFar.spentSince - soFar.wonSince + yuan > limits.stopLossYuan)
        return LimitVerdict::StopLoss;
    return LimitVerdict::Allowed;
}

QString limitNotice(LimitVerdict verdict, const SpendingLimits &limits, int ruleNumber)
{
    switch (verdict) {
    case LimitVerdict::DailyCap:
        return QStringLiteral("卡位%1 未触发：已达每日限额 %2 元")
            .arg(ruleNumber)
            .arg(limits.dailyCapYuan);
    case LimitVerdict::StopLoss:
        return QStringLiteral("卡位%1 未触发：自 %2 起亏损将超过止损 %3 元")
            .arg(ruleNumber)
            .arg(limits.stopLossSince.toString(QStringLiteral("yyyy-MM-dd")))
            .arg(limits.stopLossYuan);
    // Nothing was held back, so there is no text and the caller gets an empty string.
    case LimitVerdict::Allowed:
        break;
    }
    return QString();
}

void SpendingTally::load(const QVector<LedgerAttempt> &attempts)
{
    *this = SpendingTally();
    // An id that occurs twice counts once, with its later state, because note() replaces by id.
    for (const LedgerAttempt &attempt : attempts)
        note(attempt);
}

// Books an amount with sign 1 and takes it back with -1. Rule purchases go into both maps,
// purchases by hand only into the total, so the rule sum of a day is part of its total.
void SpendingTally::add(const Counted &counted, qint64 sign)
{
    m_spentByDay[counted.day] += sign * counted.yuan;
    if (counted.byRule)
        m_ruleSpentByDay[counted.day] += sign * counted.yuan;
}

void SpendingTally::note(const LedgerAttempt &attempt)
{
    // The day is that of the trigger, so a settlement or draw that arrives days later does not
    // move the spending.
    const QDate day = ChinaTime::dateOf(QDateTime::fromMSecsSinceEpoch(attempt.triggeredMs));
    const auto before = m_counted.constFind(attempt.id);
    // The old amount must come off before insert() overwrites the entry that remembers it, or the
    // attempt would count twice.
    if (before != m_counted.constEnd())
        add(*before, -1);
    const Counted now{day, attempt.rule > 0, attempt.yuanMaybeSpent()};
    m_counted.insert(attempt.id, now);
    add(now, 1);
    // A win whose value is not known is no win to count yet.
    if (attempt.draw == LedgerAttempt::Draw::Won && attempt.wonYuan > 0) {
        // The SQL load builds its keys in the same form, so a win noted later meets the one
        // already read for that period.
        const QString key = attempt.goodsId + QLatin1Char('/') + QString::number(attempt.period);
        Win &win = m_wins[key];
        if (!win.day.isValid() || day < win.day)
            win.day = day;
        // Assigned, not added: two won purchases of one period still count its value once.
        win.yuan = attempt.wonYuan;
    }
}

bool SpendingTally::load(const QString &path, int platform, const QString &account,
                         qint64 drawsSinceMs)
{
    *this = SpendingTally();
    // Rows a settlement or a draw may still change: an open unknown, a purchase known bought
    // whose draw is not known. They are noted one by one so that a change replaces them.
    const QString changeable = QStringLiteral("((outcome = 4 AND settlement = 0) OR ((outcome = 1 "
                                              "OR (outcome = 4 AND settlement = 1)) "
                                              "AND draw = 0 AND triggered_ms >= %1))")
                                   .arg(drawsSinceMs);
    // The China day of a row, as days since the epoch.
    const QString day =
        QStringLiteral("((triggered_ms / 1000 + %1) / 86400)").arg(ChinaTime::kOffsetSeconds);
    // The SQL day number counts from here: 0 is 1 January 1970 and 31 is 1 February.
    const QDate epoch(1970, 1, 1);
    // The object's address keeps the connection name apart from that of another tally alive at the
    // same time.
    const QString name = QStringLiteral("spending-%1").arg(quintptr(this));
    bool read = false;
    if (LedgerStore::openConnection(path, name)) {
        // The query goes before its connection does.
        QSqlQuery query(QSqlDatabase::database(name, false));
        query.setForwardOnly(true);
        // What may have been spent (LedgerAttempt::yuanMaybeSpent), by day and by rule or hand.
        query.prepare(QStringLiteral("SELECT %1 AS d, rule > 0 AS r, SUM(quantity * unit_yuan) "
                                     "FROM attempts WHERE platform = ? AND account = ? AND NOT %2 "
                                     "AND (outcome IN (0, 1) OR (outcome = 4 AND settlement <> 2)) "
                                     "GROUP BY d, r")
                          .arg(day, changeable));
        query.addBindValue(platform);
        query.addBindValue(account);
        read = query.exec();
        while (read && query.next()) {
            // A day with both kinds of purchase comes as two rows, say 30 by hand and 50 by rule,
            // which add up to 80 spent and 50 by rule. These sums leave no ids in m_counted, so a
            // row summed here must not be passed to note() later: it would be added again.
            const Counted counted{epoch.addDays(query.value(0).toLongLong()),
                                  query.value(1).toBool(), query.value(2).toLongLong()};
            add(counted, 1);
        }
        // Wins with their value, once per period, on the day of its first won purchase.
        query.prepare(
            QStringLiteral("SELECT goods_id, period, MIN(%1), MAX(won_yuan) FROM attempts "
                           "WHERE platform = ? AND account = ? AND draw = ? AND "
                           "won_yuan > 0 GROUP BY goods_id, period")
                .arg(day));
        query.addBindValue(platform);
        query.addBindValue(account);
        query.addBindValue(int(LedgerAttempt::Draw::Won));
        // A failed first query keeps read false, and the second is then not run.
        read = read && query.exec();
        while (read && query.next()) {
            m_wins.insert(
                query.value(0).toString() + QLatin1Char('/') + query.value(1).toString(),
                Win{epoch.addDays(query.value(2).toLongLong()), query.value(3).toLongLong()});
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Sums from a half-finished read are dropped, so false always comes with an empty tally.
    if (!read) {
        *this = SpendingTally();
        return false;
    }
    for (const LedgerAttempt &open : LedgerStore::openUnknowns(path, platform, account))
        note(open);
    // Uses the same drawsSinceMs as the SQL condition, since the rows that condition leaves out of
    // the sums have to be counted here.
    for (const LedgerAttempt &bought :
         LedgerStore::undrawnPurchases(path, platform, account, drawsSinceMs))
        note(bought);
    return true;
}

SpendingSoFar SpendingTally::soFar(const QDate &today, const QDate &since) const
{
    SpendingSoFar soFar;
    // value() gives 0 for a day without rule spending and adds no entry.
    soFar.ruleSpentToday = m_ruleSpentByDay.value(today);
    // The day's rule spending is already filled in, so the daily cap works without a stop-loss
    // date.
    if (!since.isValid())
        return soFar;
    // The chosen day itself is included, here and for the wins below.
    for (auto it = m_spentByDay.lowerBound(since); it != m_spentByDay.cend(); ++it)
        soFar.spentSince += it.value();
    for (const Win &win : m_wins) {
        if (win.day >= since)
            soFar.wonSince += win.yuan;
    }
    return soFar;
}
