// Totals per goods, the profit-and-loss arithmetic and the checks on a typed sale price.
#include "records/ProfitLedger.h"

#include <QLocale>
#include <QtTest>

// Feeds purchase records to a ledger, asks it for a table with given sale prices and compares the
// cell texts. A table has one row per goods in the order of their first record, then a total row.
// The tests build their own ledgers and share only the default locale set in initTestCase(), on
// which the grouped numbers depend.
class TestProfitLedger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void totalsPerGoodsInFirstOrder();
    void valuesWithSalePrices_data();
    void valuesWithSalePrices();
    void emptyRunHasOnlyTheTotalRow();
    void totalTruncatesTowardZero();
    void largeAmountsStayExact_data();
    void largeAmountsStayExact();
    void recordsOutOfRangeRefused_data();
    void recordsOutOfRangeRefused();
    void runCostStaysBounded();
    void totalIsTheSumOfRows_data();
    void totalIsTheSumOfRows();
    void salePriceChecks_data();
    void salePriceChecks();
    void priceReplacesOnlyItsGoods();
};

// Runs once before the tests. Otherwise texts such as "1,200" would depend on the machine's
// locale.
void TestProfitLedger::initTestCase()
{
    // Digit grouping by thousands with ",".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestProfitLedger::totalsPerGoodsInFirstOrder()
{
    ProfitLedger ledger;
    QVERIFY(ledger.add(200, QStringLiteral("手机"), 3, 10, false)); // num 3 × buyUnit 10
    QVERIFY(ledger.add(100, QStringLiteral("充值卡"), 5, 1, true));
    // The same goods again under another name: the first name stays, and the cost becomes 3 × 10 +
    // 12 × 1 = 42.
    QVERIFY(ledger.add(200, QStringLiteral("later name"), 12, 1, true));
    QCOMPARE(ledger.records(), qint64(3));
    // Goods keep the order of their first record, so 200 stands before 100.
    QCOMPARE(ledger.stats().size(), 2);
    const GoodsStat phone = ledger.stats().at(0);
    QCOMPARE(phone.goodsId, 200);
    QCOMPARE(phone.goodsName, QStringLiteral("手机"));
    QCOMPARE(phone.purchases, qint64(2));
    QCOMPARE(phone.totalCost, qint64(42));
    QCOMPARE(phone.wins, qint64(1));
    QCOMPARE(ledger.stats().at(1).goodsId, 100);
}

void TestProfitLedger::valuesWithSalePrices_data()
{
    QTest::addColumn<int>("wins");
    QTest::addColumn<int>("cost");
    QTest::addColumn<QString>("prices");
    // Cells: goods id, name, purchases, cost, wins, sale price, profit. The profit is wins × price
    // - cost.
    QTest::addColumn<QStringList>("row");
    // 1 × 5,000 - 1,200 = 3,800.
    QTest::newRow("win sold for 5000")
        << 1 << 1200 << "{\"7\":5000}"
        << QStringList{"7", "相机", "2", "1,200", "1", "5,000", "3,800"};
    // The only price is for goods 8, so goods 7 counts with price 0 and its whole cost is a loss.
    QTest::newRow("no price") << 1 << 1200 << "{\"8\":5000}"
                              << QStringList{"7", "相机", "2", "1,200", "1", "0", "-1,200"};
    QTest::newRow("two wins") << 2 << 300 << "{\"7\":250}"
                              << QStringList{"7", "相机", "2", "300", "2", "250", "200"};
    // A price stored as a JSON string is not read as a number; it counts as 0.
    QTest::newRow("price as text")
        << 0 << 10 << "{\"7\":\"99\"}" << QStringList{"7", "相机", "2", "10", "0", "0", "-10"};
}

void TestProfitLedger::valuesWithSalePrices()
{
    QFETCH(int, wins);
    QFETCH(int, cost);
    QFETCH(QString, prices);
    QFETCH(QStringList, row);
    ProfitLedger ledger;
    // Two purchases of goods 7 that together cost `cost`, `wins` of them won.
    QVERIFY(ledger.add(7, QStringLiteral("相机"), cost / 2, 1, wins > 0));
    // The second purchase takes the rest, so an odd cost is kept exactly. The cost must be at
    // least 2, or the first purchase would have no shares and be refused.
    QVERIFY(ledger.add(7, QStringLiteral("相机"), cost - cost / 2, 1, wins > 1));
    const QVector<ProfitRow> rows = ledger.table(QJsonDocument::fromJson(prices.toUtf8()).object());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).cells, row);
    QVERIFY(!rows.at(0).total);
    QCOMPARE(rows.at(0).goodsId, 7);
    const ProfitRow total = rows.at(1);
    QVERIFY(total.total);
    // With a single goods the total repeats its figures. The price cell stays empty, since a total
    // has no price of its own.
    QCOMPARE(total.cells, (QStringList{QString(), QStringLiteral("总计"), row.at(2), row.at(3),
                                       row.at(4), QString(), row.at(6)}));
}

void TestProfitLedger::emptyRunHasOnlyTheTotalRow()
{
    const QVector<ProfitRow> rows = ProfitLedger().table(QJsonObject());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().cells,
             (QStringList{QString(), QStringLiteral("总计"), "0", "0", "0", QString(), "0"}));
}

void TestProfitLedger::totalTruncatesTowardZero()
{
    ProfitLedger ledger;
    QVERIFY(ledger.add(1, QStringLiteral("a"), 1000000, 1, false));
    QVERIFY(ledger.add(2, QStringLiteral("b"), 1, 1, true));
    // Goods 1 has no price and loses 1,000,000; goods 2 gains 1,234,567 - 1 = 1,234,566.
    const QVector<ProfitRow> rows = ledger.table(QJsonObject{{QStringLiteral("2"), 1234567.0}});
    // A double with six significant digits per row, an exact integer in the total.
    QCOMPARE(rows.at(0).cells.at(6), QStringLiteral("-1e+06"));
    QCOMPARE(rows.at(1).cells.at(6), QStringLiteral("1.23457e+06"));
    QCOMPARE(rows.at(2).cells.at(3), QStringLiteral("1,000,001"));
    // 1,234,566 - 1,000,000, from the exact values. Adding up the rounded texts of the rows would
    // give 234,570.
    QCOMPARE(rows.at(2).cells.at(6), QStringLiteral("234,566"));
}

// One goods per entry: "shares×unit" per record, "+" for a won record, then "=price".
// E.g. "1×1+ 1×1 =5000": two records of one share, the first won, price 5000.
static ProfitLedger ledgerOf(const QStringList &goods, QJsonObject *prices)
{
    ProfitLedger ledger;
    // Ids follow the position in the list, starting at 1, and are also the keys of the prices.
    for (int id = 1; id <= goods.size(); ++id) {
        const QStringList parts = goods.at(id - 1).split(QLatin1Char('='));
        for (const QString &record : parts.at(0).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const bool won = record.endsWith(QLatin1Char('+'));
            // remove() changes its string, hence the copy of the const record. 0xD7 is the sign
            // "×".
            const QStringList factors = QString(record).remove(QLatin1Char('+')).split(QChar(0xD7));
            // A factor that is not a number becomes 0 and the ledger refuses the record. That only
            // warns here; the test then fails on its rows.
            if (!ledger.add(id, QStringLiteral("g%1").arg(id), factors.at(0).toLongLong(),
                            factors.at(1).toLongLong(), won))
                qWarning("refused: %s", qPrintable(record));
        }
        // An entry without "=" gets no price and so counts with 0.
        if (parts.size() > 1)
            prices->insert(QString::number(id), parts.at(1).toDouble());
    }
    return ledger;
}

void TestProfitLedger::largeAmountsStayExact_data()
{
    QTest::addColumn<QStringList>("goods");
    QTest::addColumn<QStringList>("lastRow"); // the goods row before the total
    QTest::addColumn<QStringList>("total");
    // 22 is the smallest number of wins whose income at 99,999,999 passes the 32-bit limit of
    // 2,147,483,647: 21 wins bring 2,099,999,979, 22 bring 2,199,999,978. Less the cost of 22 this
    // leaves 2,199,999,956.
    const QString won = QStringLiteral("1×1+ ").repeated(22);
    QTest::newRow("22 wins at the largest price")
        << QStringList{won + "=99999999"}
        << QStringList{"1", "g1", "22", "22", "22", "1e+08", "2.2e+09"}
        << QStringList{"", "总计", "22", "22", "22", "", "2,199,999,956"};
    // Twice 99,999,999 × 100,000 is 19,999,999,800,000, plus 30 for the second goods.
    QTest::newRow("costs beyond 32 bits")
        << QStringList{"99999999×100000 99999999×100000", "3×10"}
        << QStringList{"2", "g2", "1", "30", "0", "0", "-30"}
        << QStringList{"", "总计", "3", "19,999,999,800,030", "0", "", "-19,999,999,800,030"};
    // The first goods won but has no price, so it adds a win and no income: 99,999,999 -
    // 9,999,999,901 = -9,899,999,902.
    QTest::newRow("loss and gain beyond 32 bits")
        << QStringList{"99999999×100+", "1×1+ =99999999"}
        << QStringList{"2", "g2", "1", "1", "1", "1e+08", "1e+08"}
        << QStringList{"", "总计", "2", "9,999,999,901", "2", "", "-9,899,999,902"};
}

void TestProfitLedger::largeAmountsStayExact()
{
    QFETCH(QStringList, goods);
    QFETCH(QStringList, lastRow);
    QFETCH(QStringList, total);
    QJsonObject prices;
    const ProfitLedger ledger = ledgerOf(goods, &prices);
    const QVector<ProfitRow> rows = ledger.table(prices);
    QCOMPARE(rows.size(), goods.size() + 1);
    QCOMPARE(rows.at(rows.size() - 2).cells, lastRow);
    QCOMPARE(rows.last().cells, total);
}

void TestProfitLedger::recordsOutOfRangeRefused_data()
{
    QTest::addColumn<qint64>("shares");
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one share") << qint64(1) << qint64(1) << true;
    // Both limits are themselves allowed, and one more of either is refused below.
    QTest::newRow("largest") << kMaxRecordShares << kMaxShareUnit << true;
    QTest::newRow("no shares") << qint64(0) << qint64(1) << false;
    QTest::newRow("negative shares") << qint64(-3) << qint64(1) << false;
    QTest::newRow("too many shares") << kMaxRecordShares + 1 << qint64(1) << false;
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1 and pass, so the range must be checked
    // on the full value.
    QTest::newRow("shares wrapping to 1 in 32 bits") << qint64(4294967297LL) << qint64(1) << false;
    QTest::newRow("no unit") << qint64(1) << qint64(0) << false;
    QTest::newRow("negative unit") << qint64(5) << qint64(-10) << false;
    QTest::newRow("unit too large") << qint64(1) << kMaxShareUnit + 1 << false;
}

void TestProfitLedger::recordsOutOfRangeRefused()
{
    QFETCH(qint64, shares);
    QFETCH(qint64, unit);
    QFETCH(bool, accepted);
    ProfitLedger ledger;
    // One good record first, to show that a refused one leaves existing figures untouched.
    QVERIFY(ledger.add(1, QStringLiteral("a"), 2, 10, true));
    QCOMPARE(ledger.add(1, QStringLiteral("a"), shares, unit, true), accepted);
    // The same record for goods not seen before: if refused, it must not leave an empty entry
    // behind in stats().
    QCOMPARE(ledger.add(2, QStringLiteral("b"), shares, unit, false), accepted);
    QCOMPARE(ledger.records(), accepted ? qint64(3) : qint64(1));
    QCOMPARE(ledger.stats().size(), accepted ? 2 : 1);
    const GoodsStat first = ledger.stats().first();
    QCOMPARE(first.purchases, accepted ? qint64(2) : qint64(1));
    QCOMPARE(first.wins, accepted ? qint64(2) : qint64(1));
    // The 20 are the 2 × 10 of the first record.
    QCOMPARE(first.totalCost, 20 + (accepted ? shares * unit : 0));
}

void TestProfitLedger::runCostStaysBounded()
{
    ProfitLedger ledger;
    const qint64 largest = kMaxRecordShares * kMaxShareUnit;
    int accepted = 0;
    // Adds the largest records until one is refused. They rotate over three goods, so the bound
    // found is that of the whole ledger and not of one goods.
    while (ledger.add(accepted % 3, QStringLiteral("a"), kMaxRecordShares, kMaxShareUnit, false))
        ++accepted;
    QCOMPARE(qint64(accepted), kMaxLedgerCost / largest);
    // What is left below the bound, to the yuan.
    QVERIFY(!ledger.add(5, QStringLiteral("b"), kMaxLedgerCost % largest + 1, 1, false));
    // The remainder fills the ledger exactly to the bound, after one yuan more was refused. This
    // works only while the remainder is at least 1 and below kMaxRecordShares; otherwise the
    // limits of a single record would decide.
    QVERIFY(ledger.add(5, QStringLiteral("b"), kMaxLedgerCost % largest, 1, false));
    QVERIFY(!ledger.add(5, QStringLiteral("b"), 1, 1, false));
    const QVector<ProfitRow> rows = ledger.table(QJsonObject());
    // %L1 groups digits by the default locale, as the cells do.
    QCOMPARE(rows.last().cells.at(3), QStringLiteral("%L1").arg(kMaxLedgerCost));
    // Without prices the profit is the negated cost, so the lower end must fit as well.
    QCOMPARE(rows.last().cells.at(6), QStringLiteral("%L1").arg(-kMaxLedgerCost));
}

void TestProfitLedger::totalIsTheSumOfRows_data()
{
    QTest::addColumn<QStringList>("goods");
    QTest::addColumn<QStringList>("profits"); // column 6 of each goods row, then the total
    // 3,800, −80 and three of 0.5: 3,721.5, rounded once.
    QTest::newRow("gain, loss and halves")
        << QStringList{"600×1+ 600×1 =5000", "8×10", "1×1+ =1.5", "1×1+ =1.5", "1×1+ =1.5"}
        << QStringList{"3,800", "-80", "0.5", "0.5", "0.5", "3,722"};
    // Each goods makes 1.5 - 2 = -0.5. The sum of -1.5 is rounded away from zero to -2; rounding
    // the rows that way first would give -3.
    QTest::newRow("halves below zero") << QStringList{"2×1+ =1.5", "2×1+ =1.5", "2×1+ =1.5"}
                                       << QStringList{"-0.5", "-0.5", "-0.5", "-2"};
    // Four times 0.25 is 1, which would be lost if each row were rounded before adding.
    QTest::newRow("fractions that add up")
        << QStringList{"1×1+ =1.25", "1×1+ =1.25", "1×1+ =1.25", "1×1+ =1.25"}
        << QStringList{"0.25", "0.25", "0.25", "0.25", "1"};
}

void TestProfitLedger::totalIsTheSumOfRows()
{
    QFETCH(QStringList, goods);
    QFETCH(QStringList, profits);
    QJsonObject prices;
    const ProfitLedger ledger = ledgerOf(goods, &prices);
    QStringList shown;
    for (const ProfitRow &row : ledger.table(prices))
        shown << row.cells.at(6);
    // The last entry is the total, so one comparison covers the rows and their sum.
    QCOMPARE(shown, profits);
}

void TestProfitLedger::salePriceChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("plain") << "5000" << true << 5000 << "";
    // Read as decimal, not as octal.
    QTest::newRow("leading zeros") << "007" << true << 7 << "";
    QTest::newRow("zero") << "0" << true << 0 << "";
    QTest::newRow("largest") << "99999999" << true << 99999999 << "";
    QTest::newRow("too large") << "100000000" << false << 0 << "出售价格不能超过99999999元";
    // Too long for any integer type, yet reported as too large and not as "not a number": a failed
    // conversion alone cannot choose the message.
    QTest::newRow("beyond int") << "99999999999999999999" << false << 0
                                << "出售价格不能超过99999999元";
    QTest::newRow("negative") << "-5" << false << 0 << "出售价格不能为负数";
    QTest::newRow("letters") << "12ab" << false << 0 << "请输入数字作为出售价格";
    // Typed prices are whole yuan, although table() also calculates with fractions from the JSON.
    QTest::newRow("decimal") << "12.5" << false << 0 << "请输入数字作为出售价格";
    // Unicode counts these characters as digits, and QChar::isDigit() accepts them, so the check
    // has to be limited to ASCII digits.
    QTest::newRow("full-width digits") << "１２" << false << 0 << "请输入数字作为出售价格";
}

void TestProfitLedger::salePriceChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    QFETCH(QString, message);
    const PriceCheck check = checkSalePrice(text);
    QCOMPARE(check.ok, ok);
    // A refused text gives the value 0, which is also a valid price, so callers have to look at ok
    // first.
    QCOMPARE(check.value, value);
    QCOMPARE(check.message, message);
}

void TestProfitLedger::priceReplacesOnlyItsGoods()
{
    const QJsonObject before{{QStringLiteral("7"), 100}, {QStringLiteral("8"), 200}};
    const QJsonObject after = withSalePrice(before, 7, 350);
    // The result is a new object: the price of 7 is replaced and that of 8 carried over.
    QCOMPARE(after, (QJsonObject{{QStringLiteral("7"), 350}, {QStringLiteral("8"), 200}}));
    // A goods without a price so far gets a new entry.
    QCOMPARE(withSalePrice(QJsonObject(), 9, 1), (QJsonObject{{QStringLiteral("9"), 1}}));
}

QTEST_MAIN(TestProfitLedger)
#include "tst_profitledger.moc"
