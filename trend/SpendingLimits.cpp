#include "trend/SpendingLimits.h"

#include "shell/core/ChinaTime.h"

#include <QSettings>

namespace {

QString groupOf(int platformType, const QString &account)
{
    return QStringLiteral("autolimit/%1/%2").arg(platformType).arg(account);
}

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
    limits.stopLossSince = QDate::fromString(
        config.value(group + QStringLiteral("stoplosssince")).toString(), Qt::ISODate);
    return limits;
}

void SpendingLimits::save(QSettings &config, int platformType, const QString &account) const
{
    config.beginGroup(groupOf(platformType, account));
    config.setValue(QStringLiteral("dailycap"), dailyCapYuan);
    config.setValue(QStringLiteral("stoploss"), stopLossYuan);
    config.setValue(QStringLiteral("stoplosssince"), stopLossSince.toString(Qt::ISODate));
    config.endGroup();
    config.sync();
}

LimitVerdict judgeRulePurchase(const SpendingLimits &limits, const SpendingSoFar &soFar,
                               qint64 yuan)
{
    if (limits.dailyCapYuan > 0 && soFar.ruleSpentToday + yuan > limits.dailyCapYuan)
        return LimitVerdict::DailyCap;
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
    case LimitVerdict::Allowed:
        break;
    }
    return QString();
}

void SpendingTally::load(const QVector<LedgerAttempt> &attempts)
{
    *this = SpendingTally();
    for (const LedgerAttempt &attempt : attempts)
        note(attempt);
}

void SpendingTally::add(const Counted &counted, qint64 sign)
{
    m_spentByDay[counted.day] += sign * counted.yuan;
    if (counted.byRule)
        m_ruleSpentByDay[counted.day] += sign * counted.yuan;
}

void SpendingTally::note(const LedgerAttempt &attempt)
{
    const QDate day = ChinaTime::dateOf(QDateTime::fromMSecsSinceEpoch(attempt.triggeredMs));
    const auto before = m_counted.constFind(attempt.id);
    if (before != m_counted.constEnd())
        add(*before, -1);
    const Counted now{day, attempt.rule > 0, attempt.yuanMaybeSpent()};
    m_counted.insert(attempt.id, now);
    add(now, 1);
    // A win whose value is not known is no win to count yet.
    if (attempt.draw == LedgerAttempt::Draw::Won && attempt.wonYuan > 0) {
        const QString key = attempt.goodsId + QLatin1Char('/') + QString::number(attempt.period);
        Win &win = m_wins[key];
        if (!win.day.isValid() || day < win.day)
            win.day = day;
        win.yuan = attempt.wonYuan;
    }
}

SpendingSoFar SpendingTally::soFar(const QDate &today, const QDate &since) const
{
    SpendingSoFar soFar;
    soFar.ruleSpentToday = m_ruleSpentByDay.value(today);
    if (!since.isValid())
        return soFar;
    for (auto it = m_spentByDay.lowerBound(since); it != m_spentByDay.cend(); ++it)
        soFar.spentSince += it.value();
    for (const Win &win : m_wins) {
        if (win.day >= since)
            soFar.wonSince += win.yuan;
    }
    return soFar;
}
