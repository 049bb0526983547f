// The drawn periods the ledger's store keeps for the backtest: once each per platform, goods
// and period, oldest first by number, a missing total filled in later, what cannot be a drawn
// period left out, and all of it still there when the file is opened again.
#include "trend/LedgerStore.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Write
{
    int platform;
    QString goodsId;
    QVector<Backtest::DrawnPeriod> periods;
};

// "period:position/total" of each period, in order.
QStringList texts(const QVector<Backtest::DrawnPeriod> &periods)
{
    QStringList out;
    for (const Backtest::DrawnPeriod &p : periods)
        out << QStringLiteral("%1:%2/%3").arg(p.period).arg(p.position).arg(p.total);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QVector<Write>)

class TestDrawnPeriods : public QObject
{
    Q_OBJECT

private slots:
    void keptOnce_data();
    void keptOnce();
    void valueKept();
    void keptAcrossRuns();
};

void TestDrawnPeriods::keptOnce_data()
{
    QTest::addColumn<QVector<Write>>("writes");
    QTest::addColumn<QStringList>("goods7"); // what platform 2, goods "7" reads back

    const QString g = QStringLiteral("7");
    QTest::newRow("a period listed again is kept once")
        << QVector<Write>{{2, g, {{"100", 30, 5, 0}}},
                          {2, g, {{"100", 30, 5, 0}, {"101", 30, 7, 0}}}}
        << QStringList{"100:5/30", "101:7/30"};
    QTest::newRow("the first listing stays")
        << QVector<Write>{{2, g, {{"100", 30, 5, 0}}}, {2, g, {{"100", 30, 9, 0}}}}
        << QStringList{"100:5/30"};
    QTest::newRow("oldest first by number, not by text")
        << QVector<Write>{{2, g, {{"101", 30, 1, 0}, {"99", 30, 2, 0}}},
                          {2, g, {{"100", 30, 3, 0}}}}
        << QStringList{"99:2/30", "100:3/30", "101:1/30"};
    QTest::newRow("a missing total is filled in later")
        << QVector<Write>{{2, g, {{"100", 0, 5, 0}}}, {2, g, {{"100", 40, 5, 0}}}}
        << QStringList{"100:5/40"};
    // The chart's assumption: every listed period has the goods' newest known total.
    QTest::newRow("no total: the newest known one")
        << QVector<Write>{{2, g, {{"100", 0, 5, 0}, {"101", 0, 50, 0}}},
                          {2, g, {{"98", 60, 3, 0}, {"102", 40, 3, 0}}}}
        << QStringList{"98:3/60", "100:5/40", "102:3/40"};
    QTest::newRow("no total known at all")
        << QVector<Write>{{2, g, {{"100", 0, 5, 0}}}} << QStringList{};
    QTest::newRow("not drawn periods are left out") << QVector<Write>{{2,
                                                                       g,
                                                                       {{"abc", 30, 5, 0},
                                                                        {"", 30, 5, 0},
                                                                        {"100", 30, 0, 0},
                                                                        {"101", 30, 31, 0},
                                                                        {"102", -1, 3, 0},
                                                                        {"103", 30, 30, 0}}}}
                                                    << QStringList{"103:30/30"};
    QTest::newRow("each platform and goods apart")
        << QVector<Write>{{1, g, {{"100", 30, 1, 0}}},
                          {2, QStringLiteral("8"), {{"100", 30, 2, 0}}},
                          {2, g, {{"100", 30, 3, 0}}},
                          {2, QString(), {{"101", 30, 4, 0}}}}
        << QStringList{"100:3/30"};
}

void TestDrawnPeriods::keptOnce()
{
    QFETCH(QVector<Write>, writes);
    QFETCH(QStringList, goods7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.db"));
    LedgerStore store(path);
    QVERIFY(store.isOpen());
    for (const Write &w : writes)
        store.addDrawnPeriods(w.platform, w.goodsId, w.periods);
    QVERIFY(store.flush());
    bool ok = false;
    QCOMPARE(texts(LedgerStore::readDrawnPeriods(path, 2, QStringLiteral("7"), &ok)), goods7);
    QVERIFY(ok);
}

void TestDrawnPeriods::valueKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.db"));
    LedgerStore store(path);
    store.addDrawnPeriods(1, QStringLiteral("5"), {{"10", 20, 4, 0}, {"11", 20, 4, 200}});
    QVERIFY(store.flush());
    const QVector<Backtest::DrawnPeriod> read =
        LedgerStore::readDrawnPeriods(path, 1, QStringLiteral("5"));
    QCOMPARE(read.size(), 2);
    // Value 0 means a win is worth the total, as the backtest takes it.
    QCOMPARE(read.at(0).value, 20.0);
    QCOMPARE(read.at(1).value, 200.0);
}

void TestDrawnPeriods::keptAcrossRuns()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.db"));
    {
        LedgerStore store(path);
        LedgerAttempt attempt;
        attempt.account = QStringLiteral("alice");
        store.add(attempt);
        store.addDrawnPeriods(2, QStringLiteral("7"), {{"100", 30, 5, 0}});
    } // the store commits what is queued as it closes
    LedgerStore store(path);
    QVERIFY(store.isOpen());
    store.addDrawnPeriods(2, QStringLiteral("7"), {{"101", 30, 6, 0}});
    QVERIFY(store.flush());
    QCOMPARE(texts(LedgerStore::readDrawnPeriods(path, 2, QStringLiteral("7"))),
             (QStringList{"100:5/30", "101:6/30"}));
    // The attempts share the file and its writer.
    QCOMPARE(LedgerStore::readAll(path).size(), 1);
    QCOMPARE(store.lastId(), 1);
}

QTEST_GUILESS_MAIN(TestDrawnPeriods)
#include "tst_drawnperiods.moc"
