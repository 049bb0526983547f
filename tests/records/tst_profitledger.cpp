// Totals per goods, the profit-and-loss arithmetic and the checks on a typed sale price.
#include "records/ProfitLedger.h"

#include <QLocale>
#include <QtTest>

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
    void salePriceChecks_data();
    void salePriceChecks();
    void priceReplacesOnlyItsGoods();
};

void TestProfitLedger::initTestCase()
{
    // Digit grouping by thousands with ",".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestProfitLedger::totalsPerGoodsInFirstOrder()
{
    ProfitLedger ledger;
    ledger.add(200, QStringLiteral("手机"), 30, false); // num 3 × buyUnit 10
    ledger.add(100, QStringLiteral("充值卡"), 5, true);
    ledger.add(200, QStringLiteral("later name"), 12, true);
    QCOMPARE(ledger.records(), 3);
    QCOMPARE(ledger.stats().size(), 2);
    const GoodsStat phone = ledger.stats().at(0);
    QCOMPARE(phone.goodsId, 200);
    QCOMPARE(phone.goodsName, QStringLiteral("手机"));
    QCOMPARE(phone.purchases, 2);
    QCOMPARE(phone.totalCost, 42);
    QCOMPARE(phone.wins, 1);
    QCOMPARE(ledger.stats().at(1).goodsId, 100);
}

void TestProfitLedger::valuesWithSalePrices_data()
{
    QTest::addColumn<int>("wins");
    QTest::addColumn<int>("cost");
    QTest::addColumn<QString>("prices");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("win sold for 5000")
        << 1 << 1200 << "{\"7\":5000}"
        << QStringList{"7", "相机", "2", "1,200", "1", "5,000", "3,800"};
    QTest::newRow("no price") << 1 << 1200 << "{\"8\":5000}"
                              << QStringList{"7", "相机", "2", "1,200", "1", "0", "-1,200"};
    QTest::newRow("two wins") << 2 << 300 << "{\"7\":250}"
                              << QStringList{"7", "相机", "2", "300", "2", "250", "200"};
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
    ledger.add(7, QStringLiteral("相机"), cost / 2, wins > 0);
    ledger.add(7, QStringLiteral("相机"), cost - cost / 2, wins > 1);
    const QVector<ProfitRow> rows = ledger.table(QJsonDocument::fromJson(prices.toUtf8()).object());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).cells, row);
    QVERIFY(!rows.at(0).total);
    QCOMPARE(rows.at(0).goodsId, 7);
    const ProfitRow total = rows.at(1);
    QVERIFY(total.total);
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
    ledger.add(1, QStringLiteral("a"), 1000000, false);
    ledger.add(2, QStringLiteral("b"), 1, true);
    const QVector<ProfitRow> rows = ledger.table(QJsonObject{{QStringLiteral("2"), 1234567.0}});
    // A double with six significant digits per row, an exact integer in the total.
    QCOMPARE(rows.at(0).cells.at(6), QStringLiteral("-1e+06"));
    QCOMPARE(rows.at(1).cells.at(6), QStringLiteral("1.23457e+06"));
    QCOMPARE(rows.at(2).cells.at(3), QStringLiteral("1,000,001"));
    QCOMPARE(rows.at(2).cells.at(6), QStringLiteral("234,566"));
}

void TestProfitLedger::salePriceChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("plain") << "5000" << true << 5000 << "";
    QTest::newRow("leading zeros") << "007" << true << 7 << "";
    QTest::newRow("zero") << "0" << true << 0 << "";
    QTest::newRow("largest") << "99999999" << true << 99999999 << "";
    QTest::newRow("too large") << "100000000" << false << 0 << "出售价格不能超过99999999元";
    QTest::newRow("beyond int") << "99999999999999999999" << false << 0
                                << "出售价格不能超过99999999元";
    QTest::newRow("negative") << "-5" << false << 0 << "出售价格不能为负数";
    QTest::newRow("letters") << "12ab" << false << 0 << "请输入数字作为出售价格";
    QTest::newRow("decimal") << "12.5" << false << 0 << "请输入数字作为出售价格";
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
    QCOMPARE(check.value, value);
    QCOMPARE(check.message, message);
}

void TestProfitLedger::priceReplacesOnlyItsGoods()
{
    const QJsonObject before{{QStringLiteral("7"), 100}, {QStringLiteral("8"), 200}};
    const QJsonObject after = withSalePrice(before, 7, 350);
    QCOMPARE(after, (QJsonObject{{QStringLiteral("7"), 350}, {QStringLiteral("8"), 200}}));
    QCOMPARE(withSalePrice(QJsonObject(), 9, 1), (QJsonObject{{QStringLiteral("9"), 1}}));
}

QTEST_MAIN(TestProfitLedger)
#include "tst_profitledger.moc"
