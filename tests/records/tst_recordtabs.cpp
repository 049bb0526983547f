// The record tabs and the sale-price dialog on screen, against loopback
// servers: what they show, how they sort, refuse, recover and open links.
#include "RecordFixtures.h"
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformSession.h"
#include "accounts/PlatformType.h"
#include "records/BalanceRecordWidget.h"
#include "records/DashboardWindow.h"
#include "records/HistoryWidget.h"
#include "records/ProfitLedger.h"
#include "records/ProfitRun.h"
#include "records/RankingWidget.h"
#include "records/RecordListTab.h"
#include "records/RecordTable.h"
#include "records/SetGoodsValue.h"
#include "records/source/NeteaseRecordSource.h"
#include "shell/core/LogHandler.h"
#include "shell/core/OpenDashboards.h"
#include "shell/messages/ToastWidget.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace RecordFixtures;

namespace {

// User id shared by the tabs and the fixtures. The profit test passes it as the last argument of
// one record, and that record is the one counted as won, so both sides must use the same value.
const int kUid = 90001;

QStringList toastTexts(const QWidget &owner)
{
    return WidgetTestKit::toastTexts(&owner, true);
}

// A press at the centre of a control, sent to its top-level window.
void clickAtCentre(QWidget *control)
{
    // The press goes to the native window, not the control, so Qt routes it to whatever widget
    // lies at that point and a covered or misplaced button would miss it. windowHandle() is null
    // until the window is created, so callers show it and wait for exposure first.
    QWidget *window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(window, control->rect().center()));
}

QStringList column(const QTableWidget *table, int column)
{
    QStringList texts;
    // A cell without an item counts as an empty string. The list therefore has one entry per row,
    // and positions in it match table rows.
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

} // namespace

// Stands in for the browser. QDesktopServices calls its handler by slot name, so this must be a
// QObject and the slot must keep the name "open" that the ranking test registers.
class BrowserCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestRecordTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void historyRows_data();
    void historyRows();
    void historyUnknownGoods_data();
    void historyUnknownGoods();
    void purchaseHeaderSortsDescendingText();
    void laterQueryDropsEarlierReplies_data();
    void laterQueryDropsEarlierReplies();
    void anonymousDashboardRefuses();
    void profitTableAndSalePrice();
    void profitRunRecoversFromFailure();
    void salePriceRefusals_data();
    void salePriceNeedsTheStoredTable_data();
    void salePriceNeedsTheStoredTable();
    void salePriceRefusals();
    void salePriceReadLeavesAFewKilobytesInTheLog();
    void dashboardReadsSalePricesBeforeItsProfitTabExists();
    void rankingMedalsAndLinks_data();
    void rankingMedalsAndLinks();

private:
    // Replaced in init() and released in cleanup(). Route handlers run while it lives, so state
    // they need beyond a test's local scope is captured by value or by shared pointer.
    std::unique_ptr<TestHttpServer> m_server;
    QSharedPointer<NetworkCookie> m_source;
};

void TestRecordTabs::initTestCase()
{
    // The expected cells use comma grouping, as in "1,200". Under another default locale the same
    // numbers could be grouped differently and the comparisons would fail.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestRecordTabs::init()
{
    TestSupport::cleanWorkingDirectory();
    // The registry of open dashboards outlives a single test, so it is emptied here to keep one
    // row's windows from affecting the next.
    openDashboards().clear();
    m_server.reset(new TestHttpServer);
    // The server has to exist by now, because its base URL is what the roles receive. The first
    // two arguments are the same server, so one request log covers both.
    TestSupport::pointRolesAt(m_server->baseUrl(), m_server->baseUrl(), QString());
    m_source = QSharedPointer<NetworkCookie>::create();
}

void TestRecordTabs::cleanup()
{
    // Windows are closed while the server is still there, so no tab is left open with its server
    // already gone.
    WidgetTestKit::closeAllWindows();
    m_server.reset();
}

// Both rows describe the same two periods in each platform's own field names, and the expected
// query differs too: "goodsid" against "goodsID". The shared expectations in historyRows() thus
// show that both spellings end up in the same columns.
void TestRecordTabs::historyRows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("netease")
        << PlatformType::Netease
        << QByteArray("{\"Status\":0,\"Lists\":[{\"luckycode\":0,\"period\":301,\"luckyPos\":0,"
                      "\"cost\":0,\"nickname\":\"\"},{\"luckycode\":10000077,\"period\":300,"
                      "\"luckyPos\":77,\"cost\":12,\"nickname\":\"清风徐来2016\"}]}")
        << QByteArray("goodsid=1234&num=20");
    QTest::newRow("yyg")
        << PlatformType::Yyg
        << QByteArray("{\"Status\":0,\"Lists\":[{\"codeRNO\":0,\"codePeriod\":301,\"luckyPos\":0,"
                      "\"buyNum\":0,\"userName\":\"\"},{\"codeRNO\":10000077,\"codePeriod\":300,"
                      "\"luckyPos\":77,\"buyNum\":12,\"userName\":\"清风徐来2016\"}]}")
        << QByteArray("goodsID=1234&num=20");
}

void TestRecordTabs::historyRows()
{
    QFETCH(int, type);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, query);
    m_server->route("GET", "/", ScriptedReply::json(reply));
    HistoryWidget tab;
    tab.setType(type);
    tab.goodsIdEdit()->setText(QStringLiteral("1234"));
    tab.periodCombo()->setCurrentIndex(1); // "最近20期"
    tab.show();
    QVERIFY(WidgetTestKit::press(tab.watchButton()));
    QTRY_COMPARE(tab.table()->rowCount(), 2);
    QCOMPARE(m_server->requests().first().query(), query);
    QCOMPARE(m_server->requests().first().header("User-Agent"), kDesktopAgent);
    // In the reply's order; the period being drawn is red with "正在开奖...".
    QCOMPARE(RecordTable::rowTexts(tab.table(), 0),
             (QStringList{"301", "正在开奖...", "", "正在开奖...", "正在开奖..."}));
    QCOMPARE(RecordTable::rowTexts(tab.table(), 1),
             (QStringList{"300", "清风徐来2016", "12", "10000077", "77"}));
    for (int c = 1; c < 5; ++c) {
        QCOMPARE(tab.table()->item(0, c)->foreground().color(), QColor(Qt::red));
        QVERIFY(tab.table()->item(1, c)->foreground().color() != QColor(Qt::red));
    }
}

// Only a reply with no "Lists" at all tells the user that the goods are unknown. A "Lists" of the
// wrong type, or a body that is not JSON, leaves the table empty without a toast.
void TestRecordTabs::historyUnknownGoods_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("no Lists") << QByteArray("{\"Status\":1}")
                              << QStringList{QStringLiteral("没有此商品ID相关的数据")};
    QTest::newRow("Lists not an array") << QByteArray("{\"Lists\":{}}") << QStringList();
    QTest::newRow("not json") << QByteArray("<html>") << QStringList();
}

void TestRecordTabs::historyUnknownGoods()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, toasts);
    m_server->route("GET", "/", ScriptedReply::json(reply));
    HistoryWidget tab;
    tab.setType(PlatformType::Yyg);
    RecordTable::appendRow(tab.table(), {"old"});
    tab.show();
    QVERIFY(WidgetTestKit::press(tab.watchButton()));
    QCOMPARE(tab.table()->rowCount(), 0);
    QSignalSpy deleted(tab.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);
    QTRY_COMPARE(deleted.size(), 1);
    QCOMPARE(toastTexts(tab), toasts);
    QCOMPARE(tab.table()->rowCount(), 0);
}

void TestRecordTabs::purchaseHeaderSortsDescendingText()
{
    const QJsonArray items = {yygRecord(20001, "a", 10, 1), yygRecord(20002, "b", 9, 1),
                              yygRecord(20003, "c", 100, 1)};
    m_server->route("GET", "/JPData", [items](const RecordedRequest &request) {
        return ScriptedReply::ok(yygPurchases(queryValue(request, QStringLiteral("fun")), items));
    });
    BuyRecordWidget tab;
    tab.setType(PlatformType::Yyg);
    tab.setCookieSource(m_source);
    tab.setUserID(kUid);
    QCOMPARE(tab.countCombo()->currentText(), QStringLiteral("最近5条"));
    QCOMPARE(tab.table()->columnCount(), 7);
    tab.show();
    QVERIFY(WidgetTestKit::press(tab.watchButton()));
    QTRY_COMPARE(tab.table()->rowCount(), 3);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QHeaderView *header = tab.table()->horizontalHeader();
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(1) + 5, 5));
        // Text, descending, whatever the clicks: "9" above "100" above "10".
        QCOMPARE(column(tab.table(), 1), (QStringList{"9", "100", "10"}));
        QCOMPARE(column(tab.table(), 0), (QStringList{"20002", "20003", "20001"}));
    }
}

// The reply count is exact. For Netease it is three pages for the first query plus one for the
// second, making 4; a further request sent on behalf of the dropped query would raise the count
// and fail the row.
void TestRecordTabs::laterQueryDropsEarlierReplies_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("wins");
    QTest::addColumn<int>("first");   // selector index of the first query
    QTest::addColumn<int>("second");  // and of the one asked while it runs
    QTest::addColumn<int>("replies"); // all the tab gets, both queries together
    QTest::addColumn<QStringList>("periods");
    QStringList newestTen;
    for (int i = 0; i < 10; ++i)
        newestTen << QString::number(300000 + i);
    QStringList twentyWins;
    for (int i = 0; i < 20; ++i)
        twentyWins << QString::number(500 + i);
    // Pages 2 and 3 of "最近30条" come before page 1 of "最近10条".
    QTest::newRow("netease 30 then 10")
        << int(PlatformType::Netease) << false << 2 << 0 << 4 << newestTen;
    // The first "全部" answers between the second one's question and its answer.
    QTest::newRow("yyg all twice") << int(PlatformType::Yyg) << true << 3 << 3 << 3 << twentyWins;
}

void TestRecordTabs::laterQueryDropsEarlierReplies()
{
    QFETCH(int, type);
    QFETCH(bool, wins);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, replies);
    QFETCH(QStringList, periods);
    QJsonArray neteaseAll;
    for (int i = 0; i < 45; ++i)
        neteaseAll.append(neteaseRecord(100 + i % 3, QStringLiteral("商品"), 300000 + i, 2));
    QJsonArray yygAll;
    for (int i = 0; i < 20; ++i)
        yygAll.append(yygRecord(20000, QStringLiteral("云购"), 500 + i, 3));
    // The first query is answered late: its first page last of all, its others after the
    // second query was asked; the second query in between.
    auto secondAsked = std::make_shared<std::atomic<bool>>(false);
    auto answer = [=](const RecordedRequest &request) {
        const int page = queryValue(request, QStringLiteral("pageNum")).toInt();
        ScriptedReply reply;
        if (type == PlatformType::Netease) {
            QJsonArray part;
            for (int i = (page - 1) * 10; i < page * 10; ++i)
                part.append(neteaseAll.at(i));
            reply = ScriptedReply::json(neteaseList(part));
        } else {
            reply = ScriptedReply::ok(
                yygWins(queryValue(request, QStringLiteral("fun")), window(yygAll, request)));
        }
        reply.delayMs = *secondAsked ? 1200 : page == 1 ? 2400 : 500;
        return reply;
    };
    m_server->setFallback(answer);

    std::unique_ptr<RecordListTab> tab;
    if (wins)
        tab.reset(new WinRecordWidget);
    else
        tab.reset(new BuyRecordWidget);
    tab->setType(type);
    tab->setCookieSource(m_source);
    tab->setUserID(kUid);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QSignalSpy answered(tab->query()->session(), &PlatformSession::finished);

    tab->countCombo()->setCurrentIndex(first);
    clickAtCentre(tab->watchButton());
    const int asked = type == PlatformType::Netease
                          ? NeteaseRecords::pagesFor(tab->countCombo()->currentData().toInt())
                          : 1;
    QVERIFY(m_server->waitForRequests(asked));
    *secondAsked = true;
    tab->countCombo()->setCurrentIndex(second);
    clickAtCentre(tab->watchButton());

    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), replies, 10000);
    QVERIFY(!m_server->waitForRequests(m_server->requestCount() + 1, 300));
    QCOMPARE(answered.size(), m_server->requestCount());
    QCOMPARE(column(tab->table(), 1), periods);
    QCOMPARE(tab->query()->rows().size(), periods.size());
}

void TestRecordTabs::anonymousDashboardRefuses()
{
    for (int type : {PlatformType::Netease, PlatformType::Yyg}) {
        DashboardWindow window;
        window.setupAnonymous(type, anonymousDashboardKey(type - 1));
        window.show();
        WidgetTestKit::chooseTab(window.tabWidget(), window.buyRecordTab());
        QVERIFY(WidgetTestKit::press(window.buyRecordTab()->watchButton()));
        WidgetTestKit::chooseTab(window.tabWidget(), window.winRecordTab());
        QVERIFY(WidgetTestKit::press(window.winRecordTab()->watchButton()));
        WidgetTestKit::chooseTab(window.tabWidget(), window.balanceRecordTab());
        QVERIFY(WidgetTestKit::press(window.balanceRecordTab()->startButton()));
        const QString refusal = QStringLiteral("此功能必须添加小号才能使用");
        QCOMPARE(toastTexts(*window.buyRecordTab()), QStringList{refusal});
        QCOMPARE(toastTexts(*window.winRecordTab()), QStringList{refusal});
        QCOMPARE(toastTexts(*window.balanceRecordTab()), QStringList{refusal});
        QVERIFY(window.balanceRecordTab()->startButton()->isEnabled());
        QCOMPARE(window.historyTab()->type(), type);
        QCOMPARE(window.rankingTab()->orderCombo()->count(), 2);
    }
    QVERIFY(!m_server->waitForRequests(1, 200));
}

void TestRecordTabs::profitTableAndSalePrice()
{
    const QJsonArray records = {
        neteaseRecord(7, QStringLiteral("相机"), 1, 600, 1, kUid),
        neteaseRecord(7, QStringLiteral("相机"), 2, 600),
        neteaseRecord(8, QStringLiteral("手机"), 3, 5, 10),
    };
    m_server->route("GET", "/user/duobaoRecord/get.do", [records](const RecordedRequest &request) {
        const bool first = queryValue(request, QStringLiteral("pageNum")) == QLatin1String("1");
        return ScriptedReply::json(neteaseList(first ? records : QJsonArray()));
    });
    m_server->route("POST", "/", [](const RecordedRequest &request) {
        return ScriptedReply::json(request.body.contains("price=")
                                       ? "{\"status\":0,\"info\":\"保存成功\"}"
                                       : "{\"status\":0,\"info\":\"{\\\"8\\\":3,\\\"9\\\":1}\"}");
    });
    BalanceRecordWidget tab;
    tab.setType(PlatformType::Netease);
    tab.setCookieSource(m_source);
    tab.setToken(QStringLiteral("vendor-token-abc"));
    tab.setUserID(kUid);
    tab.setUserName(QStringLiteral("清风徐来2016"));
    tab.requestSalePrices();
    QTRY_COMPARE(tab.run()->salePrices().size(), 2);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    tab.show();

    QVERIFY(WidgetTestKit::press(tab.startButton()));
    QVERIFY(!tab.startButton()->isEnabled());
    QCOMPARE(tab.startButton()->text(), QStringLiteral("统计中..."));
    QVERIFY(tab.noticePanel()->isVisible());
    QTRY_VERIFY(tab.startButton()->isEnabled());
    QCOMPARE(tab.startButton()->text(), QStringLiteral("开始统计"));
    QVERIFY(!tab.noticePanel()->isVisible());
    QCOMPARE(tab.table()->rowCount(), 3);
    QCOMPARE(RecordTable::rowTexts(tab.table(), 0),
             (QStringList{"7", "相机", "2", "1,200", "1", "0", "-1,200"}));
    QCOMPARE(RecordTable::rowTexts(tab.table(), 1),
             (QStringList{"8", "手机", "1", "50", "0", "3", "-50"}));
    QCOMPARE(RecordTable::rowTexts(tab.table(), 2),
             (QStringList{"", "总计", "3", "1,250", "1", "", "-1,250"}));

    // Sorting moves the total row; a double click on it still opens nothing.
    tab.mySort(2);
    QCOMPARE(column(tab.table(), 1), (QStringList{"总计", "相机", "手机"}));
    tab.onCellDbClick(0, 3);
    QVERIFY(!tab.priceDialog());

    tab.onCellDbClick(1, 1);
    QPointer<SetGoodsValue> dialog = tab.priceDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->promptLabel()->text(), QStringLiteral("请输入【相机】的出售价格"));
    QTest::keyClicks(dialog->priceEdit(), QStringLiteral("5a0b00"));
    QCOMPARE(dialog->priceEdit()->text(), QStringLiteral("5000"));
    m_server->clearRequests();
    QVERIFY(WidgetTestKit::press(dialog->submitButton()));

    // The whole table goes to the store, and the tab runs again with it at once.
    const auto stored = [this] {
        for (const RecordedRequest &request : m_server->requests())
            if (request.method == "POST" && request.body.contains("price="))
                return request;
        return RecordedRequest();
    };
    QTRY_VERIFY(!stored().method.isEmpty());
    const RecordedRequest store = stored();
    QCOMPARE(store.query(), QByteArray("act=rec"));
    QVERIFY(store.body.startsWith("type=1&token=vendor-token-abc&price="));
    const QByteArray price =
        QByteArray::fromPercentEncoding(store.body.mid(store.body.indexOf("price=") + 6));
    QCOMPARE(QJsonDocument::fromJson(price).object(),
             (QJsonObject{{"7", 5000}, {"8", 3}, {"9", 1}}));
    // As the store reads it: the JSON itself, not percent-encoded.
    QCOMPARE(store.body,
             QByteArray("type=1&token=vendor-token-abc&price={\"7\":5000,\"8\":3,\"9\":1}"));
    // Read from the store just before: the write follows a read of the same token.
    QList<RecordedRequest> posts = m_server->requests();
    posts.erase(std::remove_if(posts.begin(), posts.end(),
                               [](const RecordedRequest &r) { return r.method != "POST"; }),
                posts.end());
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts.first().body, QByteArray("type=1&token=vendor-token-abc"));
    QTRY_COMPARE(tab.table()->rowCount(), 3);
    QTRY_COMPARE(RecordTable::rowTexts(tab.table(), 0),
                 (QStringList{"7", "相机", "2", "1,200", "1", "5,000", "3,800"}));
    QCOMPARE(tab.table()->item(2, 6)->text(), QStringLiteral("3,750"));
    // The store's answer closes the dialog.
    QTRY_VERIFY(!dialog->isVisible());
}

void TestRecordTabs::profitRunRecoversFromFailure()
{
    m_server->route("GET", "/JPData", ScriptedReply::ok("<html>请登录</html>"));
    BalanceRecordWidget tab;
    tab.setType(PlatformType::Yyg);
    tab.setCookieSource(m_source);
    tab.setUserID(kUid);
    tab.show();
    tab.show();
    QVERIFY(WidgetTestKit::press(tab.startButton()));
    QVERIFY(tab.stopButton()->isVisible());
    QTRY_VERIFY(tab.startButton()->isEnabled());
    QCOMPARE(tab.startButton()->text(), QStringLiteral("开始统计"));
    QVERIFY(!tab.stopButton()->isVisible());
    QCOMPARE(toastTexts(tab), QStringList{QStringLiteral("平台返回的数据无法识别，统计已中止")});
}

void TestRecordTabs::salePriceRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: nothing happens at all
    QTest::newRow("empty") << ""
                           << "";
    // The value exceeds both the limit in the message and the range of a 32-bit int, so the number
    // must not be cut down before it is compared.
    QTest::newRow("absurd") << "1000000000000"
                            << "出售价格不能超过99999999元";
}

void TestRecordTabs::salePriceRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    BalanceRecordWidget tab;
    SetGoodsValue dialog(&tab);
    QSignalSpy adopted(&dialog, &SetGoodsValue::priceTableChanged);
    dialog.setGoodsId(7);
    // setText() and the direct slot call go past key filtering and the button, so the check tested
    // here is the one made at submit time.
    dialog.priceEdit()->setText(typed);
    dialog.onSubmitButtonClick();
    QCOMPARE(adopted.size(), 0);
    QCOMPARE(toastTexts(dialog), message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(!m_server->waitForRequests(1, 200));
}

// The store's answer to the price read is the server's to size: the log keeps a few KB
// of it.
void TestRecordTabs::salePriceReadLeavesAFewKilobytesInTheLog()
{
    m_server->route(
        "POST", "/",
        ScriptedReply::json("{\"status\":0,\"info\":\"" + QByteArray(512 * 1024, 'p') + "\"}"));
    LogHandler::install();
    const qint64 before = TestSupport::readLog().size();
    BalanceRecordWidget tab;
    SetGoodsValue dialog(&tab);
    dialog.setType(PlatformType::Netease);
    dialog.setToken(QStringLiteral("vendor-token-abc"));
    dialog.setGoodsId(7);
    dialog.priceEdit()->setText(QStringLiteral("5000"));
    dialog.onSubmitButtonClick();
    QTRY_COMPARE(toastTexts(dialog), QStringList{SetGoodsValue::kReadFailed});
    const QByteArray logged = TestSupport::readLog().mid(before);
    QVERIFY2(logged.size() < 16 * 1024, qPrintable(QString::number(logged.size())));
    QVERIFY(logged.contains("pppp"));
}

// The rows cover an HTTP error, a lost connection, a body that is not JSON, a missing "info", a
// negative status, and an "info" that parses to an array instead of an object. All must end in the
// same read-failed toast, even where the store sends its own message.
void TestRecordTabs::salePriceNeedsTheStoredTable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("drop");
    QTest::newRow("store down") << 503 << QByteArray() << false;
    QTest::newRow("connection dropped") << 200 << QByteArray() << true;
    QTest::newRow("not json") << 200 << QByteArray("<html>维护中</html>") << false;
    QTest::newRow("no info") << 200 << QByteArray("{\"status\":0}") << false;
    QTest::newRow("login expired")
        << 200 << QByteArray("{\"status\":-1,\"info\":\"登录已过期，请重新登录\"}") << false;
    QTest::newRow("info not a table")
        << 200 << QByteArray("{\"status\":0,\"info\":\"[1]\"}") << false;
}

void TestRecordTabs::salePriceNeedsTheStoredTable()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, drop);
    // The store fails every read, the tab's first one included, until it is back.
    auto back = std::make_shared<std::atomic<bool>>(false);
    m_server->route("POST", "/", [=](const RecordedRequest &request) {
        if (request.body.contains("price="))
            return ScriptedReply::json("{\"status\":0,\"info\":\"保存成功\"}");
        if (*back)
            return ScriptedReply::json("{\"status\":0,\"info\":\"{\\\"8\\\":3}\"}");
        ScriptedReply failed = ScriptedReply::withStatus(status, answer);
        failed.dropConnection = drop;
        return failed;
    });
    const auto writes = [this] {
        int count = 0;
        for (const RecordedRequest &request : m_server->requests())
            count += request.body.contains("price=") ? 1 : 0;
        return count;
    };
    BalanceRecordWidget tab;
    tab.setType(PlatformType::Netease);
    tab.setToken(QStringLiteral("vendor-token-abc"));
    QSignalSpy tabRead(tab.run()->session(), &PlatformSession::finished);
    tab.requestSalePrices();
    QTRY_COMPARE(tabRead.size(), 1);
    QVERIFY(tab.run()->salePrices().isEmpty());
    ProfitLedger ledger;
    ledger.add(7, QStringLiteral("相机"), 1, 1, true);
    tab.showTable(ledger.table(tab.run()->salePrices()));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    const QRect cell = tab.table()->visualItemRect(tab.table()->item(0, 1));
    // A double click as the view gets it: press and release, then the second press.
    QTest::mouseClick(tab.table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(tab.table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QPointer<SetGoodsValue> dialog = tab.priceDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QSignalSpy adopted(dialog, &SetGoodsValue::priceTableChanged);
    QTest::keyClicks(dialog->priceEdit(), QStringLiteral("5000"));
    clickAtCentre(dialog->submitButton());

    // Nothing is written; the user is told and may try again.
    QTRY_COMPARE(toastTexts(*dialog), QStringList{SetGoodsValue::kReadFailed});
    QCOMPARE(writes(), 0);
    QCOMPARE(adopted.size(), 0);
    QVERIFY(tab.run()->salePrices().isEmpty());
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->submitButton()->isEnabled());

    // With the store back, the same press keeps what it holds.
    *back = true;
    clickAtCentre(dialog->submitButton());
    QTRY_COMPARE(writes(), 1);
    QCOMPARE(m_server->requests().last().body,
             QByteArray("type=1&token=vendor-token-abc&price={\"7\":5000,\"8\":3}"));
    QCOMPARE(adopted.size(), 1);
    QCOMPARE(adopted.first().first().toJsonObject(), (QJsonObject{{"7", 5000}, {"8", 3}}));
    QTRY_VERIFY(!dialog->isVisible());
}

// The entries are uneven on purpose: "top" is out of order and once missing, the amount is text in
// one and a number in another, and the last two have neither count nor amount. The link expected
// is that of the second entry, id 502.
void TestRecordTabs::rankingMedalsAndLinks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("link");
    QTest::newRow("netease")
        << PlatformType::Netease
        << QByteArray("/?act=rank163_luckytimes&type=lastweek&fidx=1&eidx=100")
        << QByteArray(
               "{\"Status\":0,\"Lists\":[{\"top\":5,\"nickname\":\"甲\",\"luckytimes\":1234,"
               "\"luckyamount\":\"1234567\",\"cid\":501},{\"nickname\":\"乙\",\"luckytimes\":2,"
               "\"luckyamount\":99,\"cid\":502},{\"top\":3,\"nickname\":\"丙\",\"cid\":503},"
               "{\"top\":4,\"nickname\":\"丁\",\"cid\":504}]}")
        << "/user/index.do?cid=502";
    QTest::newRow("yyg")
        << PlatformType::Yyg << QByteArray("/?act=rank_luckytimes&type=lastweek&fidx=1&eidx=100")
        << QByteArray(
               "{\"Status\":0,\"Lists\":[{\"top\":5,\"userName\":\"甲\",\"luckytimes\":1234,"
               "\"luckyamount\":\"1234567\",\"userWeb\":501},{\"userName\":\"乙\",\"luckytimes\":2,"
               "\"luckyamount\":99,\"userWeb\":502},{\"top\":3,\"userName\":\"丙\",\"userWeb\":503}"
               ","
               "{\"top\":4,\"userName\":\"丁\",\"userWeb\":504}]}")
        << "/502";
}

void TestRecordTabs::rankingMedalsAndLinks()
{
    QFETCH(int, type);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, reply);
    QFETCH(QString, link);
    // The first query gets the ranking, later ones an answer without "Status".
    auto queries = std::make_shared<int>(0);
    m_server->route("GET", "/", [queries, reply](const RecordedRequest &) {
        return ScriptedReply::json(++*queries == 1 ? reply : QByteArray("{\"Lists\":[]}"));
    });
    RankingWidget tab;
    tab.setType(type);
    tab.orderCombo()->setCurrentIndex(1);
    tab.periodCombo()->setCurrentIndex(1);
    tab.show();
    QVERIFY(WidgetTestKit::press(tab.watchButton()));
    QTRY_COMPARE(tab.table()->rowCount(), 4);
    QCOMPARE(m_server->requests().first().target, path);
    QCOMPARE(RecordTable::rowTexts(tab.table(), 0), (QStringList{"5", "甲", "1,234", "1,234,567"}));
    // A missing "top" is rank 0, a prize value given as a number shows 0.
    QCOMPARE(RecordTable::rowTexts(tab.table(), 1), (QStringList{"0", "乙", "2", "0"}));
    // Medals by row position, not by "top".
    const QList<QColor> colours = {Qt::red, Qt::blue, QColor(141, 75, 187)};
    for (int row = 0; row < 3; ++row) {
        auto *medal = qobject_cast<QLabel *>(tab.table()->cellWidget(row, 0));
        QVERIFY(medal);
        QCOMPARE(medal->size(), QSize(25, 25));
        QVERIFY(!medal->pixmap()->isNull());
        QCOMPARE(tab.table()->item(row, 0)->foreground().color(), colours.at(row));
    }
    QVERIFY(!tab.table()->cellWidget(3, 0));

    BrowserCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    tab.onTableCellClick(1, 2);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(m_server->baseUrl() + link)});

    // A second query empties the table at once; the links stay until a usable answer.
    QSignalSpy answered(tab.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);
    tab.show();
    QVERIFY(WidgetTestKit::press(tab.watchButton()));
    QCOMPARE(tab.table()->rowCount(), 0);
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(tab.table()->rowCount(), 0);
    QCOMPARE(tab.linkIds().size(), 4);
}

// Provides main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT classes are declared in a source file.
QTEST_MAIN(TestRecordTabs)
#include "tst_recordtabs.moc"

void TestRecordTabs::dashboardReadsSalePricesBeforeItsProfitTabExists()
{
    m_server->route("POST", "/", [](const RecordedRequest &) {
        return ScriptedReply::json("{\"status\":0,\"info\":\"{\\\"8\\\":3,\\\"9\\\":1}\"}");
    });
    SubAccount record = SubAccount::fromList(QStringLiteral("qingfeng2016@mira163.test"),
                                             QStringLiteral("pw"), PlatformType::Netease, 3,
                                             QStringLiteral("清风徐来2016"), 0, QString());
    record.uid = kUid;
    record.avatarUrl = QStringLiteral("http://127.0.0.1:1/avatar/90001.png");
    openDashboards() << record.avatarUrl;
    DashboardWindow window;
    window.setToken(QStringLiteral("vendor-token-abc"));
    window.setupAccount(record, m_source, record.avatarUrl);
    window.show();
    // The set-up asks for the stored sale prices, tab or no tab.
    const auto salePriceReads = [this] {
        QList<QByteArray> bodies;
        for (const RecordedRequest &request : m_server->requests())
            if (request.method == "POST" && request.query() == "act=rec")
                bodies << request.body;
        return bodies;
    };
    QTRY_COMPARE(salePriceReads(), QList<QByteArray>{"type=1&token=vendor-token-abc"});
    QVERIFY(!window.isTabBuilt(DashboardWindow::ProfitAt));
    // Opened, the tab shows the run that read them, and asks nothing again.
    WidgetTestKit::chooseTab(window.tabWidget(),
                             window.tabWidget()->widget(DashboardWindow::ProfitAt));
    QTRY_VERIFY(window.isTabBuilt(DashboardWindow::ProfitAt));
    BalanceRecordWidget *tab = window.balanceRecordTab();
    QCOMPARE(window.tabWidget()->currentWidget(), tab);
    QTRY_COMPARE(tab->run()->salePrices().size(), 2);
    QCOMPARE(tab->run()->userName(), record.nickname);
    QCOMPARE(tab->rangeCombo()->itemText(0), QStringLiteral("今天"));
    QVERIFY(tab->startButton()->isVisible());
    QTest::qWait(200); // nothing more may come
    QCOMPARE(salePriceReads().size(), 1);
}
