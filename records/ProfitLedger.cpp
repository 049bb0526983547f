#include "records/ProfitLedger.h"

#include <QJsonValue>

#include <algorithm>

void ProfitLedger::clear()
{
    m_stats.clear();
    m_records = 0;
}

void ProfitLedger::add(int goodsId, const QString &goodsName, int cost, bool won)
{
    ++m_records;
    for (GoodsStat &stat : m_stats) {
        if (stat.goodsId == goodsId) {
            ++stat.purchases;
            stat.totalCost += cost;
            stat.wins += won ? 1 : 0;
            return;
        }
    }
    m_stats.append({goodsId, goodsName, 1, cost, won ? 1 : 0});
}

QVector<ProfitRow> ProfitLedger::table(const QJsonObject &salePrices) const
{
    QVector<ProfitRow> rows;
    int purchases = 0;
    int cost = 0;
    int wins = 0;
    int balance = 0;
    for (const GoodsStat &stat : m_stats) {
        const QString key = QString::number(stat.goodsId);
        const double price = salePrices.contains(key) ? salePrices.value(key).toDouble() : 0;
        const double profit = stat.wins * price - stat.totalCost;
        ProfitRow row;
        row.goodsId = stat.goodsId;
        row.cells = QStringList{key,
                                stat.goodsName,
                                QString::number(stat.purchases),
                                QStringLiteral("%L1").arg(stat.totalCost),
                                QString::number(stat.wins),
                                QStringLiteral("%L1").arg(price),
                                QStringLiteral("%L1").arg(profit)};
        rows.append(row);
        purchases += stat.purchases;
        cost += stat.totalCost;
        wins += stat.wins;
        balance = int(balance + profit);
    }
    ProfitRow total;
    total.total = true;
    total.cells = QStringList{QString(),
                              QStringLiteral("总计"),
                              QString::number(purchases),
                              QStringLiteral("%L1").arg(cost),
                              QString::number(wins),
                              QString(),
                              QStringLiteral("%L1").arg(balance)};
    rows.append(total);
    return rows;
}

PriceCheck checkSalePrice(const QString &text)
{
    PriceCheck check;
    QString digits = text.trimmed();
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    const bool allDigits =
        !digits.isEmpty() && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
    if (!allDigits) {
        check.message = QStringLiteral("请输入数字作为出售价格");
        return check;
    }
    if (negative) {
        check.message = QStringLiteral("出售价格不能为负数");
        return check;
    }
    // Leading zeros are no part of the amount: "007" is 7.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    const qlonglong value = digits.size() > 9 ? qlonglong(kMaxSalePrice) + 1 : digits.toLongLong();
    if (value > kMaxSalePrice) {
        check.message = QStringLiteral("出售价格不能超过%1元").arg(kMaxSalePrice);
        return check;
    }
    check.ok = true;
    check.value = int(value);
    return check;
}

QJsonObject withSalePrice(QJsonObject table, int goodsId, int price)
{
    const QString key = QString::number(goodsId);
    table.remove(key);
    table.insert(key, price);
    return table;
}
