/*
 * Checks how Net::retireWhenIdle disposes of a network manager: soon when nothing is running,
 * otherwise once its last reply has ended or the time limit has passed. A test server scripts a
 * slow and a silent reply, while QPointers turn null when the manager and its reply are destroyed.
 */
#include "shell/core/RetiredManagers.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtTest>

// A replaced manager whose reply is still on its way must go once that reply
// ends, answered or given up, and must not deliver it to its old owner.
class TestRetiredManagers : public QObject
{
    Q_OBJECT

private slots:
    void goesOnceItsLastReplyEnds_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<int>("giveUpMs");
        // The 60000 ms limit outlasts the 10-second wait in the test, so this row passes only if
        // the end of the reply frees the manager. The other row never gets an answer, so only its
        // 400 ms limit can.
        QTest::newRow("answered late") << 300 << false << 60000;
        QTest::newRow("never answered, given up") << 0 << true << 400;
    }

    void goesOnceItsLastReplyEnds()
    {
        QFETCH(int, delayMs);
        QFETCH(bool, hang);
        QFETCH(int, giveUpMs);
        TestHttpServer server;
        ScriptedReply slow = ScriptedReply::ok("late");
        slow.delayMs = delayMs;
        slow.hang = hang;
        server.route("GET", "/slow", slow);

        QObject owner;
        QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager(&owner);
        int delivered = 0;
        connect(manager, &QNetworkAccessManager::finished, &owner, [&] { ++delivered; });
        QPointer<QNetworkReply> reply =
            manager->get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/slow"))));
        // The request must have reached the server, so that the manager is retired with a reply in
        // flight.
        QVERIFY(TestSupport::waitFor([&] { return server.requests().size() == 1; }));
        QVERIFY(reply->isRunning());

        // Compared as a difference, so managers still waiting from elsewhere do not matter.
        const int waitingBefore = Net::retiredManagersWaiting();
        Net::retireWhenIdle(manager, giveUpMs);
        QCOMPARE(Net::retiredManagersWaiting(), waitingBefore + 1);
        QVERIFY(TestSupport::waitFor([&] { return manager.isNull(); }, 10000));
        QVERIFY(reply.isNull());
        QCOMPARE(Net::retiredManagersWaiting(), waitingBefore);
        // The owner is still alive here, so a zero is not due to the connection having died with
        // its receiver.
        QCOMPARE(delivered, 0);
    }

    void idleManagerGoesAtOnce()
    {
        // No parent, so nothing but the retiring can delete it.
        QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager;
        Net::retireWhenIdle(manager);
        QVERIFY(TestSupport::waitFor([&] { return manager.isNull(); }, 1000));
    }
};

QTEST_GUILESS_MAIN(TestRetiredManagers)
#include "tst_retiredmanagers.moc"
