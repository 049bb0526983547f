// The "下单记录" tab over a ledger of two sub-accounts and two China days: newest first, the
// day and outcome filters as a user sets them, the totals of the filter, the CSV export and
// rows that arrive while the tab is open.
#include "records/LedgerTab.h"
#include "records/LedgerView.h"
#include "tests/support/TestSupport.h"
#include "trend/LedgerStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtTest>

#include <memory>

namespace {

// Fixture times are offsets from this fixed day, so expected texts such as "2026-12-16
// 23:59:59.999" hold whatever day the test runs.
const QDate kDay(2026, 12, 16);
const QString kAccount = QStringLiteral("alice");

// Milliseconds of a China time on kDay (or the day after, with hour >= 24).
qint64 chinaMs(int hour, int minute, int second = 0, int ms = 0)
{
    // The fixed offset of eight hours keeps midnight independent of the machine's time zone: 00:00
    // of kDay is 16:00 UTC of the day before.
    const qint64 midnight =
        QDateTime(kDay, QTime(0, 0), Qt::OffsetFromUTC, 8 * 3600).toMSecsSinceEpoch();
    // Hours outside 0-23 are not clamped: -1 gives 23:00 of the day before and 24 gives exactly
    // the next midnight, which is how the fixture reaches the neighbouring days.
    return midnight + ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
}

// Builds a complete attempt by hand (no rule set). Callers overwrite single fields afterwards for
// other delays, a rule or a missing outcome.
LedgerAttempt attempt(qint64 at, int quantity, LedgerAttempt::Outcome outcome,
                      LedgerAttempt::Settlement settlement = LedgerAttempt::Settlement::Open,
                      const QString &account = kAccount)
{
    LedgerAttempt a;
    a.vendorUser = QStringLiteral("13800000000");
    a.account = account;
    a.platform = 2;
    a.goodsId = QStringLiteral("25001");
    // The comma and the quotes make the CSV export quote this field and double its inner quotes;
    // exportsCsvWithBom checks the result.
    a.goodsName = QStringLiteral("手机, \"新款\"");
    a.period = 300;
    a.quantity = quantity;
    // At one yuan a share, the yuan totals in these tests are simply sums of quantities.
    a.unitYuan = 1;
    a.triggeredMs = at;
    // Both times count from the trigger, but the table and the histogram measure the outcome from
    // the first request: 4 ms, then 250 - 4 = 246 ms.
    a.firstRequestMs = at + 4;
    a.outcomeMs = at + 250;
    a.outcome = outcome;
    a.settlement = settlement;
    a.outcomeText = QStringLiteral("文字");
    return a;
}

} // namespace

// Runs every test on a new ledger file and a new, visible tab. init() commits nine rows before the
// tab first reads, so tests may compare at once what the tab shows; rows added later arrive
// through the refresh after a commit and have to be waited for. The tab works on a bare pointer to
// the store, so the store must outlive it.
class TestLedgerTab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newestFirstOfTheDay();
    void dayEndsAtChinaMidnight();
    void filterByOutcome_data();
    void filterByOutcome();
    void everyDayWhenUnticked();
    void latencyHistogram();
    void exportsCsvWithBom();
    void showsNewAttempts();
    void rulesSpendingOfTheDay();
    void heldRulesListedNotCounted();
    void readsWhenShown();

private:
    void press(QWidget *control);

    std::unique_ptr<LedgerStore> m_store;
    std::unique_ptr<LedgerTab> m_tab;
    // Holds the ledger file. cleanup() leaves it alone; the next init() replaces it, by which time
    // the store that used the file is gone.
    std::unique_ptr<QTemporaryDir> m_ledgerDir;
};

void TestLedgerTab::init()
{
    TestSupport::cleanWorkingDirectory();
    m_ledgerDir.reset(new QTemporaryDir);
    m_store = std::make_unique<LedgerStore>(m_ledgerDir->filePath(QStringLiteral("ledger.db")));
    using O = LedgerAttempt::Outcome;
    using S = LedgerAttempt::Settlement;
    // kDay: 1 + 2 + 3 + 4 + 5 + 6 shares; the day before and another account: noise.
    const QVector<LedgerAttempt> rows = {
        attempt(chinaMs(9, 0), 1, O::Succeeded),
        attempt(chinaMs(10, 0), 2, O::Refused),
        attempt(chinaMs(11, 0), 3, O::TransportFailed),
        attempt(chinaMs(12, 0), 4, O::Unknown),
        attempt(chinaMs(13, 0), 5, O::Unknown, S::Bought),
        attempt(chinaMs(23, 59, 59, 999), 6, O::Unknown, S::NotBought),
        attempt(chinaMs(-1, 0), 70, O::Succeeded),
        attempt(chinaMs(24, 0), 80, O::Succeeded),
        attempt(chinaMs(12, 30), 900, O::Succeeded, S::Open, QStringLiteral("bob")),
    };
    // No quantity occurs twice in these rows, so the tests can tell from column 4 which attempt a
    // table row shows.
    for (LedgerAttempt a : rows)
        m_store->add(a);
    // Without the flush the tab could read before the rows are committed, and the immediate row
    // counts in the tests would be a matter of timing.
    QVERIFY(m_store->flush());
    m_tab = std::make_unique<LedgerTab>();
    m_tab->resize(900, 500);
    // Store, account and day are set before show(), because the tab reads when it is shown and
    // that first read should already have the whole filter.
    m_tab->setStore(m_store.get());
    m_tab->setAccount(2, kAccount);
    m_tab->dayEdit()->setDate(kDay);
    m_tab->show();
    // press() needs the native window, so the tests wait until it is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
}

void TestLedgerTab::cleanup()
{
    // The tab goes first: it still points to the store.
    m_tab.reset();
    m_store.reset();
}

// Sends the click to the window at the control's centre rather than to the control itself, so a
// control that is hidden, covered or outside the window would not react. Works for controls inside
// m_tab only.
void TestLedgerTab::press(QWidget *control)
{
    QTest::mouseClick(m_tab->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(m_tab.get(), control->rect().center()));
}

void TestLedgerTab::newestFirstOfTheDay()
{
    QSqlQueryModel *model = m_tab->model();
    // Six of the nine rows are alice's on kDay; two lie on the neighbouring days and one is bob's.
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("2026-12-16 23:59:59.999"));
    QCOMPARE(model->index(5, 0).data().toString(), QStringLiteral("2026-12-16 09:00:00.000"));
    QCOMPARE(model->index(0, 4).data().toInt(), 6);
    // A settlement is appended to the outcome and does not replace it, so the row still tells that
    // the result was once unknown.
    QCOMPARE(model->index(0, 7).data().toString(), QStringLiteral("结果未知 → 确认未购买"));
    QCOMPARE(model->index(1, 7).data().toString(), QStringLiteral("结果未知 → 已确认购买"));
    QCOMPARE(model->index(2, 7).data().toString(), QStringLiteral("结果未知"));
    QCOMPARE(model->index(5, 7).data().toString(), QStringLiteral("成功"));
    QCOMPARE(model->index(5, 5).data().toString(), QStringLiteral("手动"));
    QCOMPARE(model->index(5, 9).data().toInt(), 4);
    QCOMPARE(model->index(5, 10).data().toInt(), 246);
    QCOMPARE(model->headerData(7, Qt::Horizontal).toString(), QStringLiteral("结果"));
    // Totals: an unknown counts as spent until settled; only a confirmed one as bought.
    QCOMPARE(m_tab->totals().attempts, qint64(6));
    // Share 1 succeeded and the 5 were confirmed. The open 4 are not bought yet.
    QCOMPARE(m_tab->totals().sharesBought, qint64(1 + 5));
    // The open 4 are added here. Refused (2), failed in transport (3) and settled as not bought
    // (6) cost nothing.
    QCOMPARE(m_tab->totals().yuanSpent, qint64(1 + 4 + 5));
    // Just the attempt with 4 shares: the two settled ones no longer count as unknown.
    QCOMPARE(m_tab->totals().unknown, qint64(1));
    QCOMPARE(m_tab->totalsLabel()->text(),
             QStringLiteral("共下单 6 次，买到 6 人次，花费 10 元，结果未知 1 次"));
}

void TestLedgerTab::dayEndsAtChinaMidnight()
{
    // The 80 shares were triggered at exactly 24:00 and belong to the next day, while 23:59:59.999
    // still belongs to kDay: a day includes its first instant and excludes its end.
    m_tab->dayEdit()->setDate(kDay.addDays(1));
    QCOMPARE(m_tab->model()->rowCount(), 1);
    QCOMPARE(m_tab->model()->index(0, 4).data().toInt(), 80);
    m_tab->dayEdit()->setDate(kDay.addDays(-1));
    QCOMPARE(m_tab->model()->rowCount(), 1);
    QCOMPARE(m_tab->model()->index(0, 4).data().toInt(), 70);
}

void TestLedgerTab::filterByOutcome_data()
{
    QTest::addColumn<int>("downs"); // presses of the down key from "全部"
    QTest::addColumn<QString>("label");
    QTest::addColumn<QVector<int>>("quantities");
    QTest::addColumn<qint64>("spent");
    QTest::newRow("succeeded") << 1 << QStringLiteral("成功") << QVector<int>{1} << qint64(1);
    QTest::newRow("refused") << 2 << QStringLiteral("被拒绝") << QVector<int>{2} << qint64(0);
    QTest::newRow("transport") << 3 << QStringLiteral("网络失败") << QVector<int>{3} << qint64(0);
    // The filter goes by the recorded outcome, so the settled rows stay in the list. The spending
    // still follows the settlement: 4 open + 5 confirmed = 9, without the 6.
    QTest::newRow("unknown") << 4 << QStringLiteral("结果未知") << QVector<int>{6, 5, 4}
                             << qint64(9);
}

void TestLedgerTab::filterByOutcome()
{
    QFETCH(int, downs);
    QFETCH(QString, label);
    QFETCH(QVector<int>, quantities);
    QFETCH(qint64, spent);
    QComboBox *combo = m_tab->outcomeCombo();
    // Real key presses need the focus. The tab is new for each data row, so the count of presses
    // starts at the first entry.
    combo->setFocus();
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), label);
    QCOMPARE(m_tab->model()->rowCount(), quantities.size());
    for (int r = 0; r < quantities.size(); ++r)
        QCOMPARE(m_tab->model()->index(r, 4).data().toInt(), quantities.at(r));
    QCOMPARE(m_tab->totals().attempts, qint64(quantities.size()));
    QCOMPARE(m_tab->totals().yuanSpent, spent);
}

void TestLedgerTab::everyDayWhenUnticked()
{
    press(m_tab->dayCheck());
    QVERIFY(!m_tab->dayCheck()->isChecked());
    // Only the day is dropped from the filter; the account stays: 6 + 1 + 1 rows, without bob's.
    QCOMPARE(m_tab->model()->rowCount(), 8);
    QCOMPARE(m_tab->model()->index(0, 4).data().toInt(), 80);
    QCOMPARE(m_tab->totals().attempts, qint64(8));
    // bob's 900 shares are his dashboard's.
    QCOMPARE(m_tab->totals().sharesBought, qint64(1 + 5 + 70 + 80));
}

void TestLedgerTab::latencyHistogram()
{
    // Every attempt of the day: 4 ms to its first request, 246 ms more to its outcome.
    QVector<int> toFirst(LedgerLatency::kBuckets.size(), 0);
    QVector<int> toOutcome(LedgerLatency::kBuckets.size(), 0);
    toFirst[0] = 6;   // <10
    // 246 ms, counted from the first request.
    toOutcome[4] = 6; // 200-500
    QCOMPARE(m_tab->latency().toFirstRequest, toFirst);
    QCOMPARE(m_tab->latency().toOutcome, toOutcome);
    // A slow one and a purchase still waiting for its outcome.
    LedgerAttempt slow = attempt(chinaMs(14, 0), 1, LedgerAttempt::Outcome::Succeeded);
    // A lower bound belongs to its own bucket, so 50 ms falls into index 2 and not into the one
    // below.
    slow.firstRequestMs = slow.triggeredMs + 50; // exactly 50: the 50-100 bucket
    slow.outcomeMs = slow.firstRequestMs + 7000;
    m_store->add(slow);
    LedgerAttempt waiting = attempt(chinaMs(15, 0), 1, LedgerAttempt::Outcome::Pending);
    // Zero stands for no outcome yet. The attempt has a first request and raises toFirst[0] from 6
    // to 7, but adds nothing to toOutcome.
    waiting.outcomeMs = 0;
    m_store->add(waiting);
    toFirst[0] = 7;
    toFirst[2] = 1;
    toOutcome[8] = 1; // ≥5秒
    // These counts need both new rows, so once they match, the outcome counts come from a complete
    // read and can be compared without waiting.
    QTRY_COMPARE(m_tab->latency().toFirstRequest, toFirst);
    QCOMPARE(m_tab->latency().toOutcome, toOutcome);
    // Still one series after the refresh: a new read must not pile a second one onto the chart.
    QCOMPARE(m_tab->latencyChart()->chart()->series().size(), 1);
}

void TestLedgerTab::exportsCsvWithBom()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    // The chooser answers with a path at once, so no file dialog waits for a user.
    m_tab->setSaveFileChooser([path] { return path; });
    QSignalSpy spy(m_tab.get(), &LedgerTab::exported);
    press(m_tab->exportButton());
    QCOMPARE(spy.size(), 1);
    QVERIFY(spy.first().at(1).toBool());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
    // Chinese text.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header and the six rows of the current filter. Splitting at CRLF also checks the line
    // ends: with bare line feeds everything would be one line.
    QCOMPARE(lines.size(), 1 + 6);
    // A plain join matches as long as no header needs quoting.
    QCOMPARE(lines.first(), LedgerView::kHeaders.join(QLatin1Char(',')));
    QVERIFY2(lines.at(1).startsWith(
                 QStringLiteral("2026-12-16 23:59:59.999,25001,\"手机, \"\"新款\"\"\",300,6,手动")),
             qPrintable(lines.at(1)));
}

void TestLedgerTab::showsNewAttempts()
{
    LedgerAttempt late = attempt(chinaMs(23, 0), 7, LedgerAttempt::Outcome::Unknown);
    m_store->add(late);
    // Nothing is flushed here: the row must arrive through the store's own commit and the tab's
    // refresh.
    QTRY_COMPARE(m_tab->model()->rowCount(), 7);
    // Written last but triggered at 23:00, so it stands below the 23:59:59.999 row: the order
    // follows the trigger time, not the writing.
    QCOMPARE(m_tab->model()->index(1, 4).data().toInt(), 7);
    QCOMPARE(m_tab->totals().unknown, qint64(2));
}

// What the rules' daily cap counts: purchases by a rule on that China day that took or
// may have taken money; purchases by hand and other days are not counted.
void TestLedgerTab::rulesSpendingOfTheDay()
{
    using O = LedgerAttempt::Outcome;
    using S = LedgerAttempt::Settlement;
    auto byRule = [](LedgerAttempt a, int rule) {
        a.rule = rule;
        return a;
    };
    // Only 7 + 3 count for kDay, summed over both rules: the 4 were settled as not bought, the 9
    // refused, and 50 and 60 lie on other days.
    for (LedgerAttempt a : {byRule(attempt(chinaMs(14, 0), 7, O::Succeeded), 2),
                            byRule(attempt(chinaMs(15, 0), 3, O::Unknown), 1),
                            byRule(attempt(chinaMs(16, 0), 4, O::Unknown, S::NotBought), 1),
                            byRule(attempt(chinaMs(17, 0), 9, O::Refused), 1),
                            byRule(attempt(chinaMs(-2, 0), 50, O::Succeeded), 1),
                            byRule(attempt(chinaMs(24, 30), 60, O::Succeeded), 1)})
        m_store->add(a);
    QVERIFY(m_store->flush());
    // A view of its own on the same file, independent of the tab; it sees the rows because they
    // were flushed.
    LedgerView view(m_store->path());
    QVERIFY(view.isOpen());
    LedgerFilter filter;
    filter.platform = 2;
    filter.account = kAccount;
    filter.day = kDay;
    filter.rulesOnly = true;
    QCOMPARE(view.totals(filter).yuanSpent, qint64(7 + 3));
    filter.day = kDay.addDays(1);
    // The 80 shares bought by hand on that day are left out.
    QCOMPARE(view.totals(filter).yuanSpent, qint64(60));
    filter.rulesOnly = false;
    filter.day = kDay;
    // Without rulesOnly the 10 yuan of the fixture's purchases by hand join the 10 of the rules.
    QCOMPARE(view.totals(filter).yuanSpent, qint64(1 + 4 + 5 + 7 + 3));
}

// A rule held back by a limit has its line, "未触发" with the notice, its own filter, and
// counts as neither an attempt nor spending.
void TestLedgerTab::heldRulesListedNotCounted()
{
    // The day's last instant, written last: the newest row.
    LedgerAttempt held = attempt(chinaMs(23, 59, 59, 999), 20, LedgerAttempt::Outcome::Held);
    held.rule = 1;
    // No request was ever sent, so the column for the time to the first request stays empty
    // instead of showing a number.
    held.firstRequestMs = 0;
    held.outcomeMs = held.triggeredMs;
    held.outcomeText = QStringLiteral("卡位1 未触发：已达每日限额 100 元");
    m_store->add(held);
    QTRY_COMPARE(m_tab->model()->rowCount(), 7);
    QCOMPARE(m_tab->model()->index(0, 7).data().toString(), QStringLiteral("未触发"));
    QCOMPARE(m_tab->model()->index(0, 8).data().toString(), held.outcomeText);
    QCOMPARE(m_tab->model()->index(0, 9).data().toString(), QString());
    QCOMPARE(m_tab->totals().attempts, qint64(6));
    QCOMPARE(m_tab->totals().yuanSpent, qint64(10));
    QComboBox *combo = m_tab->outcomeCombo();
    combo->setFocus();
    // The held entry is the fifth after "全部", behind the four outcomes of filterByOutcome_data.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("未触发"));
    QCOMPARE(m_tab->model()->rowCount(), 1);
    QCOMPARE(m_tab->totals().attempts, qint64(0));
    QCOMPARE(m_tab->totals().sharesBought, qint64(0));
    QCOMPARE(m_tab->totals().yuanSpent, qint64(0));
}

// A dashboard keeps its ledger tab unseen most of the time: it reads nothing and builds no
// chart until shown, and what the ledger committed meanwhile shows then.
void TestLedgerTab::readsWhenShown()
{
    // A local tab on the shared store; it is destroyed at the end of the test, before cleanup()
    // closes the store.
    LedgerTab unseen;
    unseen.resize(900, 500);
    unseen.setStore(m_store.get());
    unseen.setAccount(2, kAccount);
    unseen.dayEdit()->setDate(kDay);
    LedgerAttempt late = attempt(chinaMs(14, 0), 7, LedgerAttempt::Outcome::Succeeded);
    m_store->add(late);
    // Commits before the wait starts, so the 500 ms really cover the time in which a visible tab
    // would refresh.
    QVERIFY(m_store->flush());
    QTest::qWait(500); // longer than the refresh after a commit: still nothing read
    QCOMPARE(unseen.model()->rowCount(), 0);
    QVERIFY(!unseen.latencyChart());
    unseen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&unseen));
    // Showing reads at once: the six rows of the fixture and the late one, with no further commit
    // needed.
    QCOMPARE(unseen.model()->rowCount(), 7);
    QCOMPARE(unseen.totals().attempts, qint64(7));
    QVERIFY(unseen.latencyChart() && unseen.latencyChart()->isVisible());
}

// Creates the application object that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestLedgerTab)
#include "tst_ledgertab.moc"
