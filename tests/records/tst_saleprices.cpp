// Sale prices against a real Mirasim: each price the user sets keeps every other price
// stored, whichever dashboard set it, and the table reaches the store as it reads it.
#include "SimInstance.h"
#include "accounts/PlatformType.h"
#include "records/BalanceRecordWidget.h"
#include "records/ProfitLedger.h"
#include "records/ProfitRun.h"
#include "records/SetGoodsValue.h"
#include "shell/messages/ToastWidget.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

class TestSalePrices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void twoDashboardsKeepEachOthersPrices_data();
    void twoDashboardsKeepEachOthersPrices();

private:
    // A profit tab of a signed-in dashboard that has read its prices, showing `goods`.
    std::unique_ptr<BalanceRecordWidget> openTab(int type, const QList<int> &goods);
    // Double-clicks the goods' row, types the price and presses "提交"; true once the
    // store's answer closed the dialog.
    bool setPrice(BalanceRecordWidget &tab, int goodsId, const QString &price);
    QJsonObject stored(int type) const;

    SimInstance m_sim;
    QString m_token;
};

void TestSalePrices::initTestCase()
{
    TestSupport::cleanWorkingDirectory();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(m_sim.start(31), qPrintable(m_sim.error()));
    m_sim.installHostsIni();
    m_token = loginToken(m_sim.role(QStringLiteral("VendorUserApi_60080")),
                         QString::fromLatin1(demoMobile), QString::fromLatin1(demoPassword));
    QVERIFY(!m_token.isEmpty());
}

void TestSalePrices::cleanup()
{
    WidgetTestKit::closeAllWindows();
}

QJsonObject TestSalePrices::stored(int type) const
{
    const QJsonObject reply =
        postJson(m_sim.role(QStringLiteral("VendorNeteaseApi_60080")) + QStringLiteral("/?act=rec"),
                 "type=" + QByteArray::number(type) + "&token=" + m_token.toUtf8());
    return jsonOf(reply.value(QStringLiteral("info")).toString().toUtf8());
}

std::unique_ptr<BalanceRecordWidget> TestSalePrices::openTab(int type, const QList<int> &goods)
{
    auto tab = std::make_unique<BalanceRecordWidget>();
    tab->setType(type);
    tab->setToken(m_token);
    QSignalSpy read(tab->run(), &ProfitRun::salePricesChanged);
    tab->requestSalePrices();
    if (!read.wait(10000))
        return nullptr;
    ProfitLedger ledger;
    for (int id : goods)
        ledger.add(id, QStringLiteral("商品%1").arg(id), 1, 1, false);
    tab->showTable(ledger.table(tab->run()->salePrices()));
    tab->resize(1000, 600);
    tab->show();
    if (!QTest::qWaitForWindowExposed(tab.get()))
        return nullptr;
    return tab;
}

bool TestSalePrices::setPrice(BalanceRecordWidget &tab, int goodsId, const QString &price)
{
    QTableWidget *table = tab.table();
    const QList<QTableWidgetItem *> found =
        table->findItems(QString::number(goodsId), Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    const QRect cell = table->visualItemRect(table->item(found.first()->row(), 1));
    // A double click as the view gets it: press and release, then the second press.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    SetGoodsValue *dialog = tab.priceDialog();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog))
        return false;
    QTest::keyClicks(dialog->priceEdit(), price);
    QPushButton *submit = dialog->submitButton();
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                      submit->mapTo(dialog, submit->rect().center()));
    return QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 10000);
}

void TestSalePrices::twoDashboardsKeepEachOthersPrices_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("netease") << int(PlatformType::Netease);
    QTest::newRow("yyg") << int(PlatformType::Yyg);
}

void TestSalePrices::twoDashboardsKeepEachOthersPrices()
{
    QFETCH(int, type);
    // Two dashboards of one platform, both opened before either price is set.
    auto first = openTab(type, {11, 12});
    auto second = openTab(type, {11, 12});
    QVERIFY(first && second);
    QVERIFY(second->run()->salePrices().isEmpty());

    QVERIFY(setPrice(*first, 11, QStringLiteral("4200")));
    QCOMPARE(stored(type), (QJsonObject{{"11", 4200}}));
    // The second dashboard's copy knows nothing of 11: its price must not erase it.
    QVERIFY(setPrice(*second, 12, QStringLiteral("007")));
    QCOMPARE(stored(type), (QJsonObject{{"11", 4200}, {"12", 7}}));
    // The second tab values its goods with the table as stored.
    QCOMPARE(second->run()->salePrices(), (QJsonObject{{"11", 4200}, {"12", 7}}));
    QCOMPARE(WidgetTestKit::toastTexts(second->priceDialog()), QStringList{"保存成功"});

    // And back: a new price for 11 from the first keeps 12.
    QVERIFY(setPrice(*first, 11, QStringLiteral("3900")));
    QCOMPARE(stored(type), (QJsonObject{{"11", 3900}, {"12", 7}}));
}

QTEST_MAIN(TestSalePrices)
#include "tst_saleprices.moc"
