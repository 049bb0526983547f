// The purchase ledger's file: rows as written, ids across runs, WAL and the schema version,
// a newer schema left alone, writes off the caller's thread, and a writer killed mid-write
// 200 times without losing a write that had returned.
#include "LedgerChildAttempt.h"
#include "trend/LedgerStore.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Runs statements on a file through a plain connection; `values` gets the first value of each
// statement that returns rows.
bool execOnFile(const QString &path, const QStringList &statements, QStringList *values = nullptr)
{
    bool ok = true;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &sql : statements) {
            ok = ok && q.exec(sql);
            if (ok && values && q.next())
                *values << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ok;
}

} // namespace

class TestLedgerStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultPathIsBesideConfig();
    void roundTrip_data();
    void roundTrip();
    void updateReplacesTheRow();
    void idsContinueAfterReopen();
    void openUnknownsOfOneAccount();
    void walAndSchemaVersion();
    void olderFileMigrated();
    void firstVersionMigrated();
    void newerSchemaLeftAlone();
    void writesRunOffTheCallersThread();
    void killedWriterKeepsReturnedWrites();

private:
    QString dbPath() const { return m_dir->filePath(QStringLiteral("ledger.db")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLedgerStore::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestLedgerStore::defaultPathIsBesideConfig()
{
    QCOMPARE(LedgerStore::defaultPath(),
             QDir::current().absoluteFilePath(QStringLiteral("ledger.db")));
}

void TestLedgerStore::roundTrip_data()
{
    QTest::addColumn<LedgerAttempt>("attempt");

    LedgerAttempt byHand = LedgerChild::withId(1);
    byHand.rule = 0;
    byHand.outcome = LedgerAttempt::Outcome::Succeeded;
    byHand.outcomeMs = byHand.triggeredMs + 120;
    QTest::newRow("by hand, succeeded") << byHand;

    LedgerAttempt refused = LedgerChild::withId(2);
    LedgerChild::settle(refused);
    refused.outcomeText = QStringLiteral("您的余额不足 \"引号\" '; DROP TABLE attempts; --");
    QTest::newRow("refused with quotes") << refused;

    LedgerAttempt unknown = LedgerChild::withId(3);
    unknown.outcome = LedgerAttempt::Outcome::Unknown;
    unknown.outcomeText = QStringLiteral("结果未知，请查看购买记录");
    unknown.settlement = LedgerAttempt::Settlement::NotBought;
    unknown.settledMs = unknown.triggeredMs + 60000;
    unknown.soldAtTrigger = -1;
    QTest::newRow("unknown settled") << unknown;

    LedgerAttempt pending = LedgerChild::withId(4);
    pending.firstRequestMs = 0;
    pending.goodsName.clear();
    QTest::newRow("pending, no name") << pending;

    LedgerAttempt won = LedgerChild::withId(5);
    won.outcome = LedgerAttempt::Outcome::Succeeded;
    won.periodTotal = 688;
    won.draw = LedgerAttempt::Draw::Won;
    won.wonYuan = 1376;
    QTest::newRow("won") << won;

    LedgerAttempt held = LedgerChild::withId(6);
    held.firstRequestMs = 0;
    held.outcome = LedgerAttempt::Outcome::Held;
    held.outcomeText = QStringLiteral("卡位1 未触发：已达每日限额 100 元");
    held.draw = LedgerAttempt::Draw::Lost;
    QTest::newRow("held") << held;
}

void TestLedgerStore::roundTrip()
{
    QFETCH(LedgerAttempt, attempt);
    {
        LedgerStore store(dbPath());
        QVERIFY2(store.isOpen(), qPrintable(store.errorText()));
        LedgerAttempt written = attempt;
        QCOMPARE(store.add(written), qint64(1));
        QVERIFY(store.flush());
        attempt.id = written.id;
    }
    bool ok = false;
    const QVector<LedgerAttempt> all = LedgerStore::readAll(dbPath(), &ok);
    QVERIFY(ok);
    QCOMPARE(all.size(), 1);
    QVERIFY(all.first() == attempt);
}

void TestLedgerStore::updateReplacesTheRow()
{
    LedgerStore store(dbPath());
    LedgerAttempt first = LedgerChild::withId(1);
    LedgerAttempt second = LedgerChild::withId(2);
    store.add(first);
    store.add(second);
    LedgerChild::settle(first);
    store.update(first);
    QVERIFY(store.flush());
    const QVector<LedgerAttempt> all = LedgerStore::readAll(dbPath());
    QCOMPARE(all.size(), 2);
    QVERIFY(all.at(0) == first);
    QCOMPARE(all.at(0).outcome, LedgerAttempt::Outcome::Refused);
    QVERIFY(all.at(1) == second);
}

void TestLedgerStore::idsContinueAfterReopen()
{
    {
        LedgerStore store(dbPath());
        for (int i = 0; i < 3; ++i) {
            LedgerAttempt a = LedgerChild::withId(0);
            store.add(a);
        }
    }
    LedgerStore again(dbPath());
    QCOMPARE(again.lastId(), qint64(3));
    LedgerAttempt a = LedgerChild::withId(0);
    QCOMPARE(again.add(a), qint64(4));
    QVERIFY(again.flush());
    QCOMPARE(LedgerStore::readAll(dbPath()).size(), 4);
}

void TestLedgerStore::openUnknownsOfOneAccount()
{
    LedgerStore store(dbPath());
    QVector<qint64> expected;
    QVector<qint64> undrawn;
    for (int i = 1; i <= 42; ++i) {
        LedgerAttempt a = LedgerChild::withId(i); // accounts 小号0..2, platforms 1 and 2
        a.outcome =
            i % 4 == 1 ? LedgerAttempt::Outcome::Succeeded : LedgerAttempt::Outcome::Unknown;
        if (i % 5 == 0)
            a.settlement = LedgerAttempt::Settlement::NotBought;
        else if (i % 19 == 0)
            a.settlement = LedgerAttempt::Settlement::Bought;
        if (i % 13 == 0)
            a.draw = LedgerAttempt::Draw::Lost;
        store.add(a);
        if (a.account != QStringLiteral("小号1") || a.platform != 2)
            continue;
        if (a.outcome == LedgerAttempt::Outcome::Unknown &&
            a.settlement == LedgerAttempt::Settlement::Open)
            expected << a.id;
        if (a.knownBought() && a.draw == LedgerAttempt::Draw::Unknown)
            undrawn << a.id;
    }
    QVERIFY(store.flush());
    QVector<qint64> ids;
    for (const LedgerAttempt &a : LedgerStore::openUnknowns(dbPath(), 2, QStringLiteral("小号1")))
        ids << a.id;
    QVERIFY(!expected.isEmpty());
    QCOMPARE(ids, expected);
    // Purchases known bought whose draw is still to learn: succeeded, or settled as bought.
    QCOMPARE(undrawn, (QVector<qint64>{1, 19, 25, 37}));
    for (qint64 since : {qint64(0), LedgerChild::withId(19).triggeredMs}) {
        ids.clear();
        for (const LedgerAttempt &a :
             LedgerStore::undrawnPurchases(dbPath(), 2, QStringLiteral("小号1"), since))
            ids << a.id;
        QCOMPARE(ids, (since == 0 ? undrawn : QVector<qint64>{19, 25, 37}));
    }
}

void TestLedgerStore::walAndSchemaVersion()
{
    {
        LedgerStore store(dbPath());
        QVERIFY(store.isOpen());
    }
    QStringList values;
    QVERIFY(execOnFile(
        dbPath(), {QStringLiteral("PRAGMA journal_mode"), QStringLiteral("PRAGMA user_version")},
        &values));
    QCOMPARE(values,
             (QStringList{QStringLiteral("wal"), QString::number(LedgerStore::kSchemaVersion)}));
}

void TestLedgerStore::olderFileMigrated()
{
    // A file from before the ledger (version 0, other tables) gets the ledger's schema.
    QVERIFY(execOnFile(dbPath(), {QStringLiteral("CREATE TABLE notes (t TEXT)"),
                                  QStringLiteral("INSERT INTO notes VALUES ('kept')")}));
    {
        LedgerStore store(dbPath());
        QVERIFY2(store.isOpen(), qPrintable(store.errorText()));
        LedgerAttempt a = LedgerChild::withId(0);
        store.add(a);
        QVERIFY(store.flush());
    }
    QCOMPARE(LedgerStore::readAll(dbPath()).size(), 1);
    QStringList values;
    QVERIFY(execOnFile(dbPath(), {QStringLiteral("SELECT t FROM notes")}, &values));
    QCOMPARE(values, QStringList{QStringLiteral("kept")});
}

void TestLedgerStore::firstVersionMigrated()
{
    // The ledger as the first version wrote it, with one attempt.
    QVERIFY(execOnFile(
        dbPath(),
        {QStringLiteral(
             "CREATE TABLE attempts (id INTEGER PRIMARY KEY, vendor_user TEXT NOT NULL, account "
             "TEXT NOT NULL, platform INTEGER NOT NULL, goods_id TEXT NOT NULL, goods_name TEXT "
             "NOT NULL, period INTEGER NOT NULL, quantity INTEGER NOT NULL, unit_yuan INTEGER NOT "
             "NULL DEFAULT 1, rule INTEGER NOT NULL, rule_low INTEGER NOT NULL, rule_high INTEGER "
             "NOT NULL, sold_at_trigger INTEGER NOT NULL, triggered_ms INTEGER NOT NULL, "
             "first_request_ms INTEGER NOT NULL, outcome_ms INTEGER NOT NULL, outcome INTEGER NOT "
             "NULL, platform_state INTEGER NOT NULL, outcome_text TEXT NOT NULL, settlement "
             "INTEGER NOT NULL, settled_ms INTEGER NOT NULL)"),
         QStringLiteral("CREATE INDEX attempts_by_account ON attempts (platform, account, "
                        "triggered_ms)"),
         QStringLiteral("INSERT INTO attempts VALUES (7, 'v', '小号', 2, '25001', '手机', 300, 3, "
                        "1, 2, 10, 60, 33, 1800000000000, 1800000000004, 1800000000250, 4, 0, "
                        "'结果未知，请查看购买记录', 1, 1800000060000)"),
         QStringLiteral("PRAGMA user_version = 1")}));
    {
        LedgerStore store(dbPath());
        QVERIFY2(store.isOpen(), qPrintable(store.errorText()));
        QCOMPARE(store.lastId(), qint64(7));
    }
    QStringList values;
    QVERIFY(execOnFile(
        dbPath(),
        {QStringLiteral("PRAGMA user_version"),
         QStringLiteral("SELECT COUNT(*) FROM pragma_index_info('attempts_by_account')")},
        &values));
    QCOMPARE(values,
             (QStringList{QString::number(LedgerStore::kSchemaVersion), QStringLiteral("9")}));
    const QVector<LedgerAttempt> all = LedgerStore::readAll(dbPath());
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().rule, 2);
    QCOMPARE(all.first().settlement, LedgerAttempt::Settlement::Bought);
    QCOMPARE(all.first().outcomeText, QStringLiteral("结果未知，请查看购买记录"));
    // Columns added later read as not known.
    QCOMPARE(all.first().periodTotal, -1);
    QCOMPARE(all.first().draw, LedgerAttempt::Draw::Unknown);
    QCOMPARE(all.first().wonYuan, qint64(-1));
}

void TestLedgerStore::newerSchemaLeftAlone()
{
    QVERIFY(execOnFile(dbPath(), {QStringLiteral("PRAGMA user_version = 99")}));
    LedgerStore store(dbPath());
    QVERIFY(!store.isOpen());
    QVERIFY(store.errorText().contains(QStringLiteral("newer")));
    LedgerAttempt a = LedgerChild::withId(0);
    QCOMPARE(store.add(a), qint64(0));
    bool ok = true;
    LedgerStore::readAll(dbPath(), &ok);
    QVERIFY(!ok);
}

void TestLedgerStore::writesRunOffTheCallersThread()
{
    LedgerStore store(dbPath());
    QThread *committer = nullptr;
    connect(
        &store, &LedgerStore::committed, this,
        [&committer](quint64) { committer = QThread::currentThread(); }, Qt::DirectConnection);
    QSignalSpy spy(&store, &LedgerStore::committed);
    LedgerAttempt a = LedgerChild::withId(0);
    store.add(a);
    QVERIFY(store.flush());
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(committer != nullptr);
    QVERIFY(committer != QThread::currentThread());
}

namespace {

// One file and the child writing it: what the child said had returned.
struct KillLane
{
    QString path;
    QSet<qint64> inserted;
    QSet<qint64> settled;
    std::unique_ptr<QProcess> child;
};

} // namespace

void TestLedgerStore::killedWriterKeepsReturnedWrites()
{
    // Four files, each with a child of its own at a time, so 200 kills take seconds.
    const int kLanes = 4;
    const int kRounds = 200 / kLanes;
    QElapsedTimer clock;
    clock.start();
    std::vector<KillLane> lanes(kLanes);
    for (int l = 0; l < kLanes; ++l)
        lanes[size_t(l)].path = m_dir->filePath(QStringLiteral("ledger%1.db").arg(l));
    auto *random = QRandomGenerator::global();
    int kills = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (KillLane &lane : lanes) {
            lane.child.reset(new QProcess);
            lane.child->start(QStringLiteral(LEDGER_WRITER_CHILD), {lane.path});
        }
        for (KillLane &lane : lanes) {
            QProcess &child = *lane.child;
            QVERIFY(child.waitForStarted());
            // Let it reach its writes, then kill it somewhere in one.
            QVERIFY2(child.waitForReadyRead(20000), qPrintable(child.readAllStandardError()));
        }
        for (KillLane &lane : lanes) {
            QThread::usleep(random->bounded(8000));
            QProcess &child = *lane.child;
            QCOMPARE(child.state(), QProcess::Running);
            child.kill(); // SIGKILL
        }
        for (KillLane &lane : lanes) {
            QProcess &child = *lane.child;
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            ++kills;
            const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                if (line.startsWith("a "))
                    lane.inserted.insert(line.mid(2).toLongLong());
                else if (line.startsWith("o "))
                    lane.settled.insert(line.mid(2).toLongLong());
            }
            bool ok = false;
            const QVector<LedgerAttempt> all = LedgerStore::readAll(lane.path, &ok);
            QVERIFY2(ok, qPrintable(QStringLiteral("kill %1: the file does not open").arg(kills)));
            QHash<qint64, LedgerAttempt> byId;
            for (const LedgerAttempt &a : all)
                byId.insert(a.id, a);
            for (qint64 id : qAsConst(lane.inserted)) {
                QVERIFY2(byId.contains(id),
                         qPrintable(QStringLiteral("kill %1: attempt %2 lost").arg(kills).arg(id)));
                const LedgerAttempt inserted = LedgerChild::withId(id);
                LedgerAttempt withOutcome = inserted;
                LedgerChild::settle(withOutcome);
                // An outcome whose print the kill cut off may be in the file or not.
                const LedgerAttempt found = byId.value(id);
                const bool whole = lane.settled.contains(id)
                                       ? found == withOutcome
                                       : (found == inserted || found == withOutcome);
                QVERIFY2(
                    whole,
                    qPrintable(
                        QStringLiteral("kill %1: attempt %2 not as written").arg(kills).arg(id)));
            }
        }
    }
    QCOMPARE(kills, 200);
    int inserted = 0;
    int settled = 0;
    for (const KillLane &lane : lanes) {
        QVERIFY(!lane.inserted.isEmpty());
        inserted += lane.inserted.size();
        settled += lane.settled.size();
    }
    qInfo("%d attempts and %d outcomes returned before 200 kills, %lld ms", inserted, settled,
          clock.elapsed());
}

QTEST_GUILESS_MAIN(TestLedgerStore)
#include "tst_ledgerstore.moc"
