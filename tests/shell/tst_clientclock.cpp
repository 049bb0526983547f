// The program's clock: a test sets it, and what counts by China's day or stamps a request
// follows it; reset, it is the system's again.
#include "shell/core/ChinaTime.h"
#include "shell/core/ClientClock.h"
#include "shell/core/RandomCache.h"

#include <QtTest>

class TestClientClock : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and data row, failed ones included, so a set time never reaches the
    // next one.
    void cleanup() { ClientClock::resetForTest(); }
    void chinaMidnight_data();
    void chinaMidnight();
    void runsOnFromTheSetTime();
    void resetIsTheSystemClock();
};

// China is eight hours ahead: 15:59:59 UTC is 23:59:59 there on the same day, and 16:00:00 is
// 00:00:00 on the next.
void TestClientClock::chinaMidnight_data()
{
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<QDate>("chinaDay");
    const QDate day(2026, 12, 17);
    // China's midnight is 16:00 UTC the day before.
    QTest::newRow("a second before") << QDateTime(day, QTime(15, 59, 59), Qt::UTC) << day;
    QTest::newRow("at midnight") << QDateTime(day, QTime(16, 0, 0), Qt::UTC) << day.addDays(1);
    QTest::newRow("UTC's midnight") << QDateTime(day, QTime(0, 0, 0), Qt::UTC) << day;
    // 16:00:01 on 31 December is 00:00:01 on 1 January in China, so day, month and year turn
    // together.
    QTest::newRow("a year's end") << QDateTime(QDate(2026, 12, 31), QTime(16, 0, 1), Qt::UTC)
                                  << QDate(2027, 1, 1);
}

void TestClientClock::chinaMidnight()
{
    QFETCH(QDateTime, utc);
    QFETCH(QDate, chinaDay);
    ClientClock::setForTest(utc.toMSecsSinceEpoch());
    QCOMPARE(ChinaTime::today(), chinaDay);
    // The UTC reading must not take on China's shift: at 16:00 it still says the 17th while
    // today() says the 18th.
    QCOMPARE(ClientClock::nowUtc().date(), utc.date());
}

void TestClientClock::runsOnFromTheSetTime()
{
    // Half a second before China's midnight, so that the one-second advance below crosses it, to
    // 16:00:00.500.
    const QDateTime before(QDate(2026, 12, 17), QTime(15, 59, 59, 500), Qt::UTC);
    ClientClock::setForTest(before.toMSecsSinceEpoch());
    const qint64 read = ClientClock::nowMs();
    // The limit of 400 ms stays under the 500 left before midnight, so the day is still the 17th
    // when it is checked below.
    QVERIFY(read >= before.toMSecsSinceEpoch() && read < before.toMSecsSinceEpoch() + 400);
    // A request's time stamp is the set clock's.
    const qint64 stamped = RandomCache::unixSecondsText().toLongLong();
    QVERIFY(qAbs(stamped - before.toSecsSinceEpoch()) <= 1);
    QCOMPARE(ChinaTime::today(), QDate(2026, 12, 17));
    ClientClock::advanceForTest(1000);
    QCOMPARE(ChinaTime::today(), QDate(2026, 12, 18));
    // Only a lower bound, as the time the test itself takes comes on top of the advance.
    QVERIFY(ClientClock::nowMs() >= before.toMSecsSinceEpoch() + 1000);
}

void TestClientClock::resetIsTheSystemClock()
{
    // A year far from the present, so a reset that did nothing would miss the system's time by
    // years, not by the second allowed below.
    ClientClock::setForTest(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
    QVERIFY(ClientClock::nowUtc().date().year() == 2001);
    ClientClock::resetForTest();
    QVERIFY(qAbs(ClientClock::nowMs() - QDateTime::currentMSecsSinceEpoch()) < 1000);
    QCOMPARE(ChinaTime::today(), ChinaTime::dateOf(QDateTime::currentDateTimeUtc()));
}

QTEST_GUILESS_MAIN(TestClientClock)
#include "tst_clientclock.moc"
