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
    QString goodsName; // from the first record of the goods
    int purchases = 0; // periods bought
    int totalCost = 0; // yuan
    int wins = 0;
};

// One row of the profit table: seven cells, "商品编号" … "盈亏共计".
struct ProfitRow
{
    QStringList cells;
    bool total = false; // the "总计" row opens no price dialog
    int goodsId = 0;
};
Q_DECLARE_METATYPE(ProfitRow)

// Totals purchase records per goods, in order of first appearance, and values
// them with the user's sale prices.
class ProfitLedger
{
public:
    void clear();
    void add(int goodsId, const QString &goodsName, int cost, bool won);

    const QVector<GoodsStat> &stats() const { return m_stats; }
    int records() const { return m_records; }

    // One row per goods, then the total row. Numbers follow the default locale
    // ("%L1"); a goods without a stored price is valued at 0.
    QVector<ProfitRow> table(const QJsonObject &salePrices) const;

private:
    QVector<GoodsStat> m_stats;
    int m_records = 0;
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
