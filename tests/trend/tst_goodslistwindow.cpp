// The goods search window opened from the trend window: history, search,
// picking into the goods ID field.
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/BetWidget.h"
#include "trend/GoodsListWindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

QStringList rows(const QTableWidget *table)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, 0)->text() + QLatin1Char(':') + table->item(row, 1)->text();
    return texts;
}

QString history(const QString &key)
{
    return QSettings(QStringLiteral("history.ini"), QSettings::IniFormat).value(key).toString();
}

} // namespace

class TestGoodsListWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensWithHistory_data();
    void opensWithHistory();
    void searchReplacesHistoryAndPicks();
    void doubleClickPicksAndCloses();
    void nameWithColonComesBackWhole();

private:
    GoodsListWindow *open(BetWidget &trend, int type);

    std::unique_ptr<TestHttpServer> m_server;
};

void TestGoodsListWindow::init()
{
    TestSupport::cleanWorkingDirectory();
    QFile::remove(QStringLiteral("history.ini"));
    m_server.reset(new TestHttpServer);
    TestSupport::pointRolesAt(m_server->baseUrl(), m_server->baseUrl(), QString());
    m_server->route("GET", "/", [](const RecordedRequest &request) {
        if (request.query().startsWith("goodsList&goodssname=" +
                                       QUrl::toPercentEncoding(QStringLiteral("型号"))))
            return ScriptedReply::json(
                "{\"Lists\":[{\"goodsID\":20003,\"goodsSName\":\"型号:A1\"}]}");
        if (request.query().startsWith("goodsList&goodssname="))
            return ScriptedReply::json(
                "{\"Lists\":[{\"goodsID\":20001,\"goodsSName\":\"华为手机\"},"
                "{\"goodsID\":20002,\"goodsSName\":\"小米手机\"}]}");
        return ScriptedReply::json("{}");
    });
    QSettings stored(QStringLiteral("history.ini"), QSettings::IniFormat);
    stored.setValue(QStringLiteral("query1"), QStringLiteral("101:充值卡|"));
    stored.setValue(QStringLiteral("query2"), QStringLiteral("20009:云盘|20010:相机|"));
}

void TestGoodsListWindow::cleanup()
{
    WidgetTestKit::closeAllWindows();
}

GoodsListWindow *TestGoodsListWindow::open(BetWidget &trend, int type)
{
    trend.setUserID(0);
    trend.setType(type);
    trend.setCookieStore(QSharedPointer<NetworkCookie>::create());
    trend.show();
    if (!WidgetTestKit::press(trend.goodsListButton()))
        return nullptr;
    auto *window = trend.findChild<GoodsListWindow *>();
    return window;
}

void TestGoodsListWindow::opensWithHistory_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("history");
    QTest::newRow("netease") << PlatformType::Netease << QStringList{"101:充值卡"};
    QTest::newRow("yyg") << PlatformType::Yyg << QStringList{"20009:云盘", "20010:相机"};
}

void TestGoodsListWindow::opensWithHistory()
{
    QFETCH(int, type);
    QFETCH(QStringList, history);
    BetWidget trend;
    GoodsListWindow *window = open(trend, type);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isModal());
    QCOMPARE(window->size(), QSize(500, 400));
    QCOMPARE(window->type(), type);
    QCOMPARE(window->table()->horizontalHeaderItem(0)->text(), QStringLiteral("商品ID"));
    QCOMPARE(window->table()->horizontalHeaderItem(1)->text(), QStringLiteral("商品名称"));
    QCOMPARE(rows(window->table()), history);
    QCOMPARE(window->searchEdit()->placeholderText(), QStringLiteral("请输入商品名称"));
}

void TestGoodsListWindow::searchReplacesHistoryAndPicks()
{
    BetWidget trend;
    GoodsListWindow *window = open(trend, PlatformType::Yyg);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->searchEdit()->setText(QStringLiteral("手机"));
    QTest::keyClick(window->searchEdit(), Qt::Key_Return);
    QTRY_COMPARE(rows(window->table()), (QStringList{"20001:华为手机", "20002:小米手机"}));
    QVERIFY(m_server->requests().last().target.startsWith("/?goodsList&goodssname=%E6%89%8B"));

    // One click fires pressed and clicked: the entry is stored once.
    const QRect cell = window->table()->visualItemRect(window->table()->item(1, 1));
    QTest::mouseClick(window->table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(trend.goodsIdEdit()->text(), QStringLiteral("20002"));
    QCOMPARE(history(QStringLiteral("query2")),
             QStringLiteral("20009:云盘|20010:相机|20002:小米手机|"));
    QVERIFY(window->isVisible());
}

void TestGoodsListWindow::doubleClickPicksAndCloses()
{
    BetWidget trend;
    GoodsListWindow *window = open(trend, PlatformType::Netease);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->onTableCellDbClick(0, 0);
    QCOMPARE(trend.goodsIdEdit()->text(), QStringLiteral("101"));
    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), int(QDialog::Accepted));
    // Already in the history: not stored again.
    QCOMPARE(history(QStringLiteral("query1")), QStringLiteral("101:充值卡|"));
    // Hidden, not destroyed: still a child of the trend window.
    QCOMPARE(trend.findChildren<GoodsListWindow *>().size(), 1);
}

void TestGoodsListWindow::nameWithColonComesBackWhole()
{
    BetWidget trend;
    GoodsListWindow *window = open(trend, PlatformType::Yyg);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->searchEdit()->setText(QStringLiteral("型号"));
    QTest::keyClick(window->searchEdit(), Qt::Key_Return);
    QTRY_COMPARE(rows(window->table()), QStringList{QStringLiteral("20003:型号:A1")});
    const QRect cell = window->table()->visualItemRect(window->table()->item(0, 1));
    QTest::mouseClick(window->table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(history(QStringLiteral("query2")),
             QStringLiteral("20009:云盘|20010:相机|20003:型号:A1|"));
    window->exitMainWindow();
    QVERIFY(!window->isVisible());

    // Opened again, the history shows the name as it was picked.
    QVERIFY(WidgetTestKit::press(trend.goodsListButton()));
    const QList<GoodsListWindow *> windows = trend.findChildren<GoodsListWindow *>();
    QCOMPARE(windows.size(), 2);
    GoodsListWindow *again = windows.last() == window ? windows.first() : windows.last();
    QVERIFY(again->isVisible());
    QCOMPARE(rows(again->table()),
             (QStringList{QStringLiteral("20009:云盘"), QStringLiteral("20010:相机"),
                          QStringLiteral("20003:型号:A1")}));
    QCOMPARE(again->table()->item(2, 1)->text(), QStringLiteral("型号:A1"));
}

QTEST_MAIN(TestGoodsListWindow)
#include "tst_goodslistwindow.moc"
