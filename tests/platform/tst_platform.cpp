// The platform descriptors hold the values the program used before they existed,
// and every place a "type" number comes in refuses a number no platform has.
#include "accounts/Platform.h"
#include "accounts/SubAccount.h"
#include "accounts/add/AddAccountWindow.h"
#include "desk/MainWindow.h"
#include "records/BalanceRecordWidget.h"
#include "records/HistoryWidget.h"
#include "records/ProfitRun.h"
#include "records/RankingWidget.h"
#include "records/RecordListTab.h"
#include "records/RecordQuery.h"
#include "shell/core/HostRoles.h"
#include "trend/GoodsListWindow.h"
#include "trend/TrendTracker.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <map>

namespace {

// Each boundary takes a number and says whether it was refused: left without a
// platform and nothing sent, shown or counted for it.
const std::map<QString, std::function<bool(int)>> &boundaries()
{
    // The table is built on the first call and returned by reference, so boundary_data() and
    // boundary() work on the same entries. The key serves both as row label and as lookup name, so
    // it has to be unique: a std::map keeps only one of two equal keys, and the other check would
    // vanish without an error. Each lambda makes its own fresh object, so no row sees state left
    // by another.
    static const std::map<QString, std::function<bool(int)>> all = {
        {QStringLiteral("platformFromType"), [](int type) { return !platformFromType(type); }},
        {QStringLiteral("vendor list record"),
         [](int type) {
             const SubAccount record = SubAccount::fromList(
                 QStringLiteral("a"), QStringLiteral("p"), type, 5, QString(), 0, QString());
             return !record.platform();
         }},
        {QStringLiteral("TrendTracker::setType"),
         [](int type) {
             // The three parts are joined with &&, so a refusal needs all of them to hold, while
             // for types 1 and 2 one changed part is enough to count as accepted. The 1000 ms
             // interval cannot tell type 1 apart, since that is also its descriptor's tick;
             // platform() and type() have to do that.
             TrendTracker tracker;
             tracker.setType(type);
             return !tracker.platform() && tracker.type() == 0 &&
                    tracker.timer()->interval() == 1000;
         }},
        {QStringLiteral("GoodsListWindow::setType"),
         [](int type) {
             GoodsListWindow window(nullptr);
             window.setType(type);
             return window.type() == 0;
         }},
        {QStringLiteral("RecordQuery::setType"),
         [](int type) {
             RecordQuery query(RecordQuery::Kind::Wins);
             query.setType(type);
             // A stored type already means the number was accepted, so for 1 and 2 the lambda ends
             // here and start() is not called.
             if (query.type() != 0)
                 return false;
             // With a user ID set, a false from start() cannot be put down to a missing ID. The
             // spy has to exist before start(), because it records only signals emitted after its
             // construction, and && makes sure it is read after the call.
             query.setUserID(777);
             QSignalSpy cleared(&query, &RecordQuery::cleared);
             return !query.start(10) && cleared.isEmpty();
         }},
        {QStringLiteral("ProfitRun::setType"),
         [](int type) {
             ProfitRun run;
             run.setType(type);
             if (run.type() != 0)
                 return false;
             // As with the query, the ID is filled in first, so that the missing platform is what
             // is left to stop the run.
             run.setUserID(777);
             return !run.start(1) && !run.isRunning();
         }},
        {QStringLiteral("RankingWidget::setType"),
         [](int type) {
             RankingWidget widget;
             widget.setType(type);
             return widget.type() == 0 && widget.orderCombo()->count() == 0;
         }},
        {QStringLiteral("HistoryWidget::setType"),
         [](int type) {
             HistoryWidget widget;
             widget.setType(type);
             return widget.type() == 0;
         }},
        {QStringLiteral("BalanceRecordWidget::setType"),
         [](int type) {
             BalanceRecordWidget widget;
             widget.setType(type);
             return widget.rangeCombo()->count() == 0;
         }},
        {QStringLiteral("BuyRecordWidget::setType"),
         [](int type) {
             BuyRecordWidget tab;
             tab.setType(type);
             return tab.countCombo()->count() == 0 && tab.query()->type() == 0;
         }},
        {QStringLiteral("AddAccountWindow::setPlatform"),
         [](int type) {
             AddAccountWindow dialog;
             // Clearing the selection first makes -1 mean that setPlatform() chose nothing. A
             // filled combo box normally starts at index 0, which would look the same as a choice
             // of the first entry.
             dialog.platformCombo()->setCurrentIndex(-1);
             dialog.setPlatform(type);
             return dialog.platformCombo()->currentIndex() == -1;
         }},
        {QStringLiteral("MainWindow::addAccount"),
         [](int type) {
             MainWindow window;
             window.addAccount(QStringLiteral("a"), QStringLiteral("p"), type, 5, QString(), 0,
                               QString());
             // Both tabs are checked, so an unknown type that landed in either list would count as
             // accepted.
             return window.list(0)->count() == 0 && window.list(1)->count() == 0;
         }},
    };
    return all;
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name and runs the test once per row, so the two
    // must be renamed together.
    void boundary_data();
    void boundary();
    void descriptor_data();
    void descriptor();
    void tabsFollowTheDescriptors();
};

void TestPlatform::boundary_data()
{
    QTest::addColumn<QString>("boundary");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("refused");
    for (const auto &entry : boundaries()) {
        // The valid types 1 and 2 are run as well, so a boundary that refuses everything fails
        // too. For example, 3 differs from both and gives refused = true, while 2 gives false.
        for (int type : {0, 3, -1, 1, 2}) {
            const QByteArray name = (entry.first + QStringLiteral(" %1").arg(type)).toUtf8();
            QTest::newRow(name.constData()) << entry.first << type << (type != 1 && type != 2);
        }
    }
}

void TestPlatform::boundary()
{
    QFETCH(QString, boundary);
    QFETCH(int, type);
    QFETCH(bool, refused);
    QCOMPARE(boundaries().at(boundary)(type), refused);
}

void TestPlatform::descriptor_data()
{
    // Values in a row are matched to these columns by position and must have exactly the column's
    // type, which is why the enum values below are cast to int.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("trendTitle");
    QTest::addColumn<QString>("trendButton");
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QColor>("titleColour");
    QTest::addColumn<QColor>("chartColour");
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<QString>("bonusName");
    QTest::addColumn<int>("party");
    QTest::addColumn<int>("dataRole");
    QTest::addColumn<int>("rankingRole");
    QTest::addColumn<QString>("rankingPrefix");
    QTest::addColumn<QString>("userHome");
    QTest::addColumn<QStringList>("drawKeys");
    QTest::addColumn<QStringList>("replyKeys");
    QTest::addColumn<QString>("progressTrack");
    QTest::addColumn<QList<int>>("profitRanges");

    // The fifth draw key is empty here, and the title and chart colours are equal, unlike in the
    // yyg row.
    QTest::newRow("netease") << 1 << 0 << QStringLiteral("网易一元夺宝") << QStringLiteral("夺宝")
                             << QStringLiteral("网易夺宝") << QStringLiteral("一元夺宝走势")
                             << QStringLiteral("neteaseListWidget") << QColor(233, 39, 76)
                             << QColor(233, 39, 76) << 1000 << QStringLiteral("红包")
                             << int(Party::Netease) << int(HostRole::VendorNeteaseData)
                             << int(HostRole::VendorNeteaseRank) << QStringLiteral("rank163_")
                             << HostRoles::url(HostRole::NeteaseWeb,
                                               QStringLiteral("/user/index.do?cid=7"))
                             << QStringList{"period", "nickname", "cost", "luckycode", ""}
                             << QStringList{"goosID", "goodsSname", "nickname", "cid"}
                             << QStringLiteral(":/ad/progressbarbg_db") << QList<int>{1, 2, 3, 4};
    QTest::newRow("yyg") << 2 << 1 << QStringLiteral("一元云购") << QStringLiteral("云购")
                         << QStringLiteral("一元云购") << QStringLiteral("云购夺宝走势")
                         << QStringLiteral("yygListWidget") << QColor(232, 86, 29)
                         << QColor(252, 118, 56) << 300 << QStringLiteral("福分") << int(Party::Yyg)
                         << int(HostRole::VendorYygApi) << int(HostRole::VendorYygRank)
                         << QStringLiteral("rank_")
                         << HostRoles::url(HostRole::YygUserHome, QStringLiteral("/7"))
                         << QStringList{"codePeriod", "userName", "buyNum", "codeRNO", "codePrice"}
                         << QStringList{"goodsID", "goodsSName", "userName", "userWeb"}
                         << QStringLiteral(":/ad/progressbg") << QList<int>{0, 7, 30, 90};
}

void TestPlatform::descriptor()
{
    QFETCH(int, type);
    const std::optional<Platform> platform = platformFromType(type);
    // QVERIFY leaves the function on failure, so the dereferences below are never reached with an
    // empty optional.
    QVERIFY(platform);
    QCOMPARE(typeOf(*platform), type);
    const PlatformInfo &info = platformInfo(*platform);
    QCOMPARE(info.platform, *platform);
    QTEST(info.tabIndex, "tab");
    QTEST(info.name, "name");
    QTEST(info.shortName, "shortName");
    QTEST(info.trendTitle, "trendTitle");
    QTEST(info.trendButton, "trendButton");
    QTEST(info.listName, "listName");
    // QColor built from a QRgb ignores the alpha bits and is opaque, so only red, green and blue
    // count: 0xE9274C gives QColor(233, 39, 76).
    QTEST(QColor(QRgb(info.titleColour)), "titleColour");
    QTEST(QColor(QRgb(info.chartColour)), "chartColour");
    QTEST(info.watchTickMs, "tickMs");
    QTEST(info.bonusName, "bonusName");
    QTEST(int(info.party), "party");
    QTEST(int(info.dataRole), "dataRole");
    QTEST(int(info.rankingRole), "rankingRole");
    QTEST(info.rankingPrefix, "rankingPrefix");
    // The expected address is built by the same HostRoles::url(), so this pins the role and the
    // path but not the host. Appending 7 to the netease path must give "/user/index.do?cid=7".
    QTEST(HostRoles::url(info.userHomeRole, info.userHomePath + QStringLiteral("7")), "userHome");
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    QTEST((QStringList{info.draws.period, info.draws.winner, info.draws.buyCount,
                       info.draws.luckyCode, info.draws.total}),
          "drawKeys");
    QTEST((QStringList{info.searchIdKey, info.searchNameKey, info.rankWinnerKey, info.rankLinkKey}),
          "replyKeys");
    QTEST(info.progressTrack, "progressTrack");
    QList<int> ranges;
    // Only the second value of each pair is compared, in order; the first is not checked here.
    for (const auto &range : info.profitRanges)
        ranges << range.second;
    QTEST(ranges, "profitRanges");
}

void TestPlatform::tabsFollowTheDescriptors()
{
    // allPlatforms() is in tab order, and each tab maps back to its platform.
    const QList<Platform> &all = allPlatforms();
    // A further platform fails here first, a reminder that the rows and the valid types in
    // boundary_data() need extending as well.
    QCOMPARE(all.size(), 2);
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(platformInfo(all.at(i)).tabIndex, i);
        QCOMPARE(platformOfTab(i), std::optional<Platform>(all.at(i)));
    }
    // The indexes just outside the range, -1 and 2, must map to no platform.
    QVERIFY(!platformOfTab(-1));
    QVERIFY(!platformOfTab(all.size()));
}

// The boundary checks create widgets, which need the QApplication this macro sets up; the guiless
// variant would not do.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
