/*
 * Adds up purchase records per goods and turns the sums into rows of display text, with the profit
 * worked out from sale prices held in a JSON object. After clear(), add() takes the records one at
 * a time; table() then only reads the sums, so it can run again with other prices without adding
 * the records anew. checkSalePrice() turns typed text into a price, and withSalePrice() files a
 * price under the goods number, the same key table() looks up.
 */
#include "records/ProfitLedger.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

void ProfitLedger::clear()
{
    // The running cost is reset along with the rest, or the old run would use up part of the new
    // one's limit.
    m_stats.clear();
    m_records = 0;
    m_cost = 0;
}

bool ProfitLedger::add(int goodsId, const QString &goodsName, qint64 shares, qint64 unit, bool won)
{
    // All refusals come before the first change, so a refused record leaves the sums as they were.
    if (shares < 1 || shares > kMaxRecordShares || unit < 1 || unit > kMaxShareUnit)
        return false;
    // With both factors in range the product is at most 99999999 x 100000, far inside 64 bits.
    const qint64 cost = shares * unit;
    // m_cost never passes the limit, so the difference is never negative; a record that lands
    // exactly on the limit still counts.
    if (cost > kMaxLedgerCost - m_cost)
        return false;
    m_cost += cost;
    ++m_records;
    for (GoodsStat &stat : m_stats) {
        if (stat.goodsId == goodsId) {
            ++stat.purchases;
            stat.totalCost += cost;
            stat.wins += won ? 1 : 0;
            return true;
        }
    }
    m_stats.append({goodsId, goodsName, 1, cost, won ? 1 : 0});
    return true;
}

QVector<ProfitRow> ProfitLedger::table(const QJsonObject &salePrices) const
{
    QVector<ProfitRow> rows;
    qint64 purchases = 0;
    qint64 cost = 0;
    qint64 wins = 0;
    double balance = 0;
    for (const GoodsStat &stat : m_stats) {
        const QString key = QString::number(stat.goodsId);
        const double price = salePrices.contains(key) ? salePrices.value(key).toDouble() : 0;
        // Every purchase costs, but only wins bring in the price: a cost of 120 with one win at
        // 100 gives -20.
        const double profit = double(stat.wins) * price - double(stat.totalCost);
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
        balance += profit;
    }
    // Whole yuan while a double still holds them exactly; beyond, as the rows are written.
    const double exactLimit = 9007199254740992.0;
    // The bound also keeps the result of llround() within qint64. Rounding the sum matters with
    // fractional prices: two profits of 0.4 show as 1, not 0.
    const QString balanceText = std::abs(balance) < exactLimit
                                    ? QStringLiteral("%L1").arg(qint64(std::llround(balance)))
                                    : QStringLiteral("%L1").arg(balance);
    ProfitRow total;
    total.total = true;
    // Empty cells stand in for the goods number and the price, so this row has as many cells as
    // the others.
    total.cells = QStringList{QString(),
                              QStringLiteral("总计"),
                              QString::number(purchases),
                              QStringLiteral("%L1").arg(cost),
                              QString::number(wins),
                              QString(),
                              balanceText};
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
    // Comparing with '0' to '9' admits plain ASCII digits only. This test comes before the one for
    // the sign, so "-5" is told it is negative, while "-" and "-x" are told to enter a number.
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
    // With leading zeros gone, more than nine digits is above the limit whatever they are.
    // Deciding by length avoids toLongLong(), which returns 0 on overflow and would let a huge
    // number pass as 0.
    const qlonglong value = digits.size() > 9 ? qlonglong(kMaxSalePrice) + 1 : digits.toLongLong();
    if (value > kMaxSalePrice) {
        check.message = QStringLiteral("出售价格不能超过%1元").arg(kMaxSalePrice);
        return check;
    }
    check.ok = true;
    check.value = int(value);
    return check;
}

// The object is taken by value, so the caller's own table stays unchanged and the result has to be
// kept. The price is stored as given.
QJsonObject withSalePrice(QJsonObject table, int goodsId, int price)
{
    const QString key = QString::number(goodsId);
    table.remove(key);
    table.insert(key, price);
    return table;
}
