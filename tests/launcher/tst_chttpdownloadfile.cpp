/*
 * Drives CHttpDownloadFile against a local scripted HTTP server and checks what ends up on disk
 * and which signals are emitted. A test scripts a reply for one path, points a download at a
 * temporary folder, attaches signal spies, and then calls StartDownload. The result comes through
 * the event loop, so a test waits for a finish or an error before it compares counts, error codes
 * and file content. Limits are set and spies attached before the start, so that they cover the
 * whole transfer. The tests share no state: server, folder and download are locals of one test
 * run.
 */
#include "launcher/core/CHttpDownloadFile.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives an empty array both for a file that cannot be opened and for one with no bytes. A test
// that must tell a missing file from an empty one has to check QFile::exists as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot of the same name without that ending runs once per row.
class TestHttpDownloadFile : public QObject
{
    Q_OBJECT

private slots:
    void bodyReachesTheFile_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The pattern repeats after 251 bytes, a prime, so it does not line up with power-of-two
        // buffers. A 4096-byte piece lost or written twice shifts what follows by 80 positions in
        // the pattern (4096 % 251) and the comparison fails.
        QByteArray large(3 * 1024 * 1024, '\0');
        for (int i = 0; i < large.size(); ++i)
            large[i] = char(i * 7 % 251);
        // The explicit length 14 keeps the zero byte and the "!" after it; without it the array
        // would stop at "world". With the CR LF pair, this row shows that the body is written as
        // binary, not as text.
        QTest::newRow("small") << QByteArray("hello\r\nworld\0!", 14);
        QTest::newRow("zero-length") << QByteArray();
        QTest::newRow("3 MB in many pieces") << large;
    }

    void bodyReachesTheFile()
    {
        QFETCH(QByteArray, body);
        TestHttpServer server;
        server.route("GET", "/files/name.bin", ScriptedReply::ok(body, "application/octet-stream"));
        // Locals are destroyed in reverse order, so the download goes before the temporary folder
        // is removed and before the server stops.
        QTemporaryDir dir;
        // None of these three levels exists yet, so the test passes only if the download creates
        // the whole path.
        const QString folder = dir.path() + QStringLiteral("/not/yet/there");

        CHttpDownloadFile download(server.baseUrl() + QStringLiteral("/files/name.bin"), QString(),
                                   folder);
        QSignalSpy finished(&download, &CHttpDownloadFile::DownloadFinishedSignal);
        QSignalSpy failed(&download, &CHttpDownloadFile::DownLoadErrorSignal);
        download.StartDownload();
        // The name comes from the last part of the URL because the name argument is empty. The
        // path is already known here, before the reply has been handled.
        QCOMPARE(download.targetPath(), folder + QStringLiteral("/name.bin"));
        // Waiting for either signal lets a failed download end the wait at once, and the counts
        // below then show which one came.
        QVERIFY(TestSupport::waitFor([&] { return finished.count() + failed.count() > 0; }));
        // The condition is never true, so this just keeps waiting for 100 ms, giving a second or
        // contradictory signal time to show up in the counts.
        TestSupport::waitFor([] { return false; }, 100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(failed.count(), 0);
        // Needed for the zero-length row, where readAll would give the same empty array if no file
        // had been created.
        QVERIFY(QFile::exists(download.targetPath()));
        QCOMPARE(readAll(download.targetPath()), body);
    }

    void givenNameIsUsed()
    {
        TestHttpServer server;
        server.route("GET", "/x", ScriptedReply::ok("abc"));
        QTemporaryDir dir;
        // The URL ends in "x", so finding the body under "7.part" shows that a given name wins
        // over the one in the URL.
        CHttpDownloadFile download(server.baseUrl() + QStringLiteral("/x"),
                                   QStringLiteral("7.part"), dir.path());
        QSignalSpy finished(&download, &CHttpDownloadFile::DownloadFinishedSignal);
        download.StartDownload();
        QVERIFY(finished.wait(5000));
        QCOMPARE(readAll(dir.path() + QStringLiteral("/7.part")), QByteArray("abc"));
    }

    // A URL ending in "/" gives an empty name: the target is the folder itself, which
    // cannot be opened as a file; the body is dropped and the end still reported.
    void urlEndingInSlash()
    {
        TestHttpServer server;
        server.route("GET", "/dir/", ScriptedReply::ok("listing"));
        QTemporaryDir dir;
        CHttpDownloadFile download(server.baseUrl() + QStringLiteral("/dir/"), QString(),
                                   dir.path());
        QSignalSpy finished(&download, &CHttpDownloadFile::DownloadFinishedSignal);
        download.StartDownload();
        QCOMPARE(download.targetPath(), dir.path() + QStringLiteral("/"));
        QVERIFY(finished.wait(5000));
        // The folder must survive the attempt to use its own path as the target file.
        QVERIFY(QFileInfo(dir.path()).isDir());
    }

    void failureIsReportedOnce_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("error");
        QTest::newRow("404") << 404 << false << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("500") << 500 << false << int(QNetworkReply::InternalServerError);
        // The status is 200 here, so the error has to come from the closed connection and not from
        // the HTTP code.
        QTest::newRow("dropped") << 200 << true << int(QNetworkReply::RemoteHostClosedError);
    }

    void failureIsReportedOnce()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(int, error);
        TestHttpServer server;
        ScriptedReply reply = ScriptedReply::withStatus(status, "error page");
        reply.dropConnection = drop;
        server.route("GET", "/f", reply);
        QTemporaryDir dir;
        CHttpDownloadFile download(server.baseUrl() + QStringLiteral("/f"), QString(), dir.path());
        QSignalSpy finished(&download, &CHttpDownloadFile::DownloadFinishedSignal);
        QSignalSpy failed(&download, &CHttpDownloadFile::DownLoadErrorSignal);
        download.StartDownload();
        QVERIFY(TestSupport::waitFor([&] { return failed.count() > 0; }));
        // Leaves time for a second error, or for a finish after the error, before the counts are
        // compared.
        TestSupport::waitFor([] { return false; }, 150);
        QCOMPARE(failed.count(), 1);
        // The first index picks the emission, the second its first argument. The table holds the
        // code as an int, so it is cast back to the enum.
        QCOMPARE(failed.at(0).at(0).value<QNetworkReply::NetworkError>(),
                 QNetworkReply::NetworkError(error));
        QCOMPARE(finished.count(), 0);
        // Nothing half written stays behind.
        QVERIFY(!QFile::exists(download.targetPath()));
    }

    // A body longer than the limit fails the download as soon as it is announced or
    // its bytes arrive, and leaves no file; one of exactly the limit arrives whole.
    void sizeLimit_data()
    {
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("fits");
        QTest::newRow("exactly the limit") << 1000 << qint64(1000) << true;
        QTest::newRow("one byte over") << 1001 << qint64(1000) << false;
        // The shifts give 3145728 bytes against a limit of 1048576.
        QTest::newRow("3 MB over a 1 MB limit") << (3 << 20) << qint64(1 << 20) << false;
        // Zero is a real limit that only an empty body meets; the -1 in the next row is what turns
        // the check off.
        QTest::newRow("empty body, limit 0") << 0 << qint64(0) << true;
        QTest::newRow("no limit") << (3 << 20) << qint64(-1) << true;
    }

    void sizeLimit()
    {
        QFETCH(int, bodySize);
        QFETCH(qint64, limit);
        QFETCH(bool, fits);
        QByteArray body(bodySize, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char(i * 13 % 251);
        TestHttpServer server;
        server.route("GET", "/f", ScriptedReply::ok(body, "application/octet-stream"));
        QTemporaryDir dir;
        CHttpDownloadFile download(server.baseUrl() + QStringLiteral("/f"), QString(), dir.path());
        download.setSizeLimit(limit);
        QSignalSpy finished(&download, &CHttpDownloadFile::DownloadFinishedSignal);
        QSignalSpy failed(&download, &CHttpDownloadFile::DownLoadErrorSignal);
        download.StartDownload();
        QVERIFY(TestSupport::waitFor([&] { return finished.count() + failed.count() > 0; }));
        TestSupport::waitFor([] { return false; }, 100);
        QCOMPARE(finished.count(), fits ? 1 : 0);
        QCOMPARE(failed.count(), fits ? 0 : 1);
        // An accepted empty body must still leave a file, while a refused one must leave none,
        // even if part of it had arrived.
        QCOMPARE(QFile::exists(download.targetPath()), fits);
        if (fits)
            QCOMPARE(readAll(download.targetPath()), body);
    }

    // A server that accepts and then says nothing fails the download once, with
    // TimeoutError, after the stall limit; an answer that comes within the limit
    // arrives whole.
    void stallLimit_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QList<int>>("failures"); // the errors reported, in order
        QTest::addColumn<int>("finishes");
        QTest::addColumn<QByteArray>("saved");
        // The delay of 0 plays no part in the expected result, as the server hangs; the 300 ms
        // limit ends the download.
        QTest::newRow("never answers")
            << true << 0 << 300 << QList<int>{int(QNetworkReply::TimeoutError)} << 0
            << QByteArray();
        QTest::newRow("answers late, within the limit")
            << false << 200 << 5000 << QList<int>() << 1 << QByteArray("late body");
    }

    void stallLimit()
    {
        QFETCH(bool, hang);
        QFETCH(int, delayMs);
        QFETCH(int, limitMs);
        QFETCH(QList<int>, failures);
        QFETCH(int, finishes);
        QFETCH(QByteArray, saved);
        TestHttpServer server;
        ScriptedReply reply = ScriptedReply::ok("late body");
        reply.hang = hang;
        reply.delayMs = delayMs;
        server.route("GET", "/f", reply);
        QTemporaryDir dir;
        CHttpDownloadFile download(server.baseUrl() + QStringLiteral("/f"), QString(), dir.path());
        download.setStallLimit(limitMs);
        QSignalSpy finished(&download, &CHttpDownloadFile::DownloadFinishedSignal);
        QSignalSpy failed(&download, &CHttpDownloadFile::DownLoadErrorSignal);
        download.StartDownload();
        QVERIFY(TestSupport::waitFor([&] { return finished.count() + failed.count() > 0; }));
        TestSupport::waitFor([] { return false; }, 150);
        // Checked after the extra wait, so a second request sent after the stall would be counted
        // too.
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(finished.count(), finishes);
        // Collecting the codes in order lets one comparison check both how many errors came and
        // which they were; the late answer expects an empty list.
        QList<int> reported;
        for (const QList<QVariant> &arguments : failed)
            reported << int(arguments.at(0).value<QNetworkReply::NetworkError>());
        QCOMPARE(reported, failures);
        QCOMPARE(readAll(download.targetPath()), saved);
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop without needing a display.
// The moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHttpDownloadFile)
#include "tst_chttpdownloadfile.moc"
