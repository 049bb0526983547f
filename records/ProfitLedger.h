#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

// One goods seen in a profit run.
struct GoodsStat
{
    int goodsId = 0;
    QString goodsName;    // from the first record of the goods
    qint64 purchases = 0; // periods bought
    qint64 totalCost = 0; // yuan
    qint64 wins = 0;
};

// One row of the profit table: seven cells, "商品编号" … "盈亏共计".
struct ProfitRow
{
    QStringList cells;
    bool total = false; // the "总计" row opens no price dialog
    int goodsId = 0;
};
Q_DECLARE_METATYPE(ProfitRow)

// What one purchase record may hold: shares bought and yuan per share. Beyond
// these a record is unreadable, not a purchase (a period never sells more
// shares than the dearest goods costs in yuan).
constexpr qint64 kMaxRecordShares = 99999999;
constexpr qint64 kMaxShareUnit = 100000;
// All costs of one run together stay below this, where a double is still exact.
constexpr qint64 kMaxLedgerCost = 1000000000000000LL;

// Totals purchase records per goods, in order of first appearance, and values
// them with the user's sale prices. Counts and costs are 64-bit.
class ProfitLedger
{
public:
    void clear();
    // Cost = shares x unit. A record with shares or unit out of range, or one that
    // would take the run's cost past kMaxLedgerCost, is refused (false) and counts nowhere.
    bool add(int goodsId, const QString &goodsName, qint64 shares, qint64 unit, bool won);

    const QVector<GoodsStat> &stats() const { return m_stats; }
    qint64 records() const { return m_records; }

    // One row per goods, then the total row. Numbers follow the default locale
    // ("%L1"); a goods without a stored price is valued at 0. The profit total is
    // the sum of the rows' profits, rounded once.
    QVector<ProfitRow> table(const QJsonObject &salePrices) const;

private:
    QVector<GoodsStat> m_stats;
    qint64 m_records = 0;
    qint64 m_cost = 0;
};

// What the user typed as a sale price, checked before it is stored.
struct PriceCheck
{
    bool ok = false;
    int value = 0;
    QString message; // why it was refused
};
constexpr int kMaxSalePrice = 99999999;
PriceCheck checkSalePrice(const QString &text);

// The table with one goods' price replaced (or added).
QJsonObject withSalePrice(QJsonObject table, int goodsId, int price);
