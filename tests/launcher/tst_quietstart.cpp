/*
 * Runs QuietStart inside the test process against a scripted server and checks the outcome, the
 * status texts, the file requests and whether the main program was started. Each data row gets its
 * own fixture with a one-file manifest and varies the installed file, the manifest's answer or the
 * presence of the main program. When the outcome is WindowNeeded, the test then plays the window:
 * it publishes the manifest again, resumes the held update and waits for its end. The current
 * directory is moved to the installation for the run and put back afterwards.
 */
#include "UpdateFixture.h"
#include "launcher/core/AutoUpdate.h"
#include "launcher/core/LaunchStatus.h"
#include "launcher/core/QuietStart.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The two contents differ, so an installed kOld does not match the md5 that the manifest gives for
// kNew.
const QByteArray kOld = "old library\n";
const QByteArray kNew = "new library\n";

using Outcome = QuietStart::Outcome;

} // namespace

// The launcher's start without a window, in this process: what it finishes on its
// own, and how it hands over what the user must see.
class TestQuietStart : public QObject
{
    Q_OBJECT

private slots:
    void endsOrHoldsForTheWindow_data()
    {
        QTest::addColumn<bool>("outdated");     // a.dll differs from the manifest
        QTest::addColumn<bool>("slowManifest"); // the first manifest request is never answered
        QTest::addColumn<bool>("mainProgram");  // the installation has one
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("statuses"); // once the outcome is known
        const QStringList current{QStringLiteral("开始下载"), QStringLiteral("更新已完成")};
        QTest::newRow("current installation")
            << false << false << true << int(Outcome::MainProgramStarted) << current;
        // The texts stop after the first one, because the update is held as soon as a download
        // turns out to be needed.
        QTest::newRow("file to download") << true << false << true << int(Outcome::WindowNeeded)
                                          << QStringList{QStringLiteral("开始下载")};
        // Without a manifest there is not even a first text, and it cannot be known whether a file
        // is outdated; the next row therefore expects the same.
        QTest::newRow("manifest slow to come")
            << false << true << true << int(Outcome::WindowNeeded) << QStringList();
        QTest::newRow("manifest slow to come, then a file to download")
            << true << true << true << int(Outcome::WindowNeeded) << QStringList();
        // The update check ends as it does for a current installation; only the start that follows
        // it fails.
        QTest::newRow("main program missing")
            << false << false << false << int(Outcome::StartFailed) << current;
    }

    void endsOrHoldsForTheWindow()
    {
        QFETCH(bool, outdated);
        QFETCH(bool, slowManifest);
        QFETCH(bool, mainProgram);
        QFETCH(int, outcome);
        QFETCH(QStringList, statuses);

        UpdateFixture fixture;
        QVERIFY(fixture.isValid());
        if (mainProgram) {
            const QString program = fixture.install() + QStringLiteral("/Miradesk");
            QVERIFY(QFile::copy(QStringLiteral(FAKE_MIRADESK), program));
            QVERIFY(QFile::setPermissions(program,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        fixture.writeFile(QStringLiteral("a.dll"), outdated ? kOld : kNew);
        // Served in all rows, so an empty request list below means that the file was not asked
        // for.
        fixture.serve("/f/a.dll", kNew);
        const QByteArray manifest = "<filelist>" +
                                    fixture.withBase(UpdateFixture::fileElement(
                                        QStringLiteral("a.dll"), QString(),
                                        QStringLiteral("@/f/a.dll"), UpdateFixture::md5(kNew))) +
                                    "</filelist>";
        fixture.publish(manifest);
        // Set after publish(), so that this silent answer is the one in force for the manifest.
        // Publishing again further down brings the real one back.
        if (slowManifest) {
            ScriptedReply silent;
            silent.hang = true;
            fixture.server().route("GET", "/update.xml", silent);
        }

        const QString previous = QDir::currentPath();
        QDir::setCurrent(fixture.install());
        QuietStart quiet;
        QStringList seen;
        // Connected before run(), since the texts are emitted while it works and would otherwise
        // be missed.
        connect(quiet.status(), &LaunchStatus::changed, [&](const QString &text) { seen << text; });
        const Outcome result =
            quiet.run(fixture.server().baseUrl() + QStringLiteral("/update.xml"), 300);

        QCOMPARE(int(result), outcome);
        QCOMPARE(seen, statuses);
        // Nothing is downloaded without the window.
        QCOMPARE(fixture.fileRequests(), QStringList());
        const QString marker = fixture.install() + QStringLiteral("/miradesk-started.txt");
        // A started program writes its marker in its own time, so up to ten seconds are allowed.
        // Where no start is expected, 300 ms without a marker must do, which keeps those rows
        // short.
        QCOMPARE(TestSupport::waitFor([&] { return QFile::exists(marker); },
                                      result == Outcome::MainProgramStarted ? 10000 : 300),
                 result == Outcome::MainProgramStarted);

        if (result == Outcome::WindowNeeded) {
            // The window's part: the held update goes on to its end, the file is fetched
            // and nothing more is started from here.
            fixture.publish(manifest);
            bool ended = false;
            // Connected before resume(), so that an update which ends quickly is still noticed.
            connect(quiet.status(), &LaunchStatus::updateEnded, [&] { ended = true; });
            quiet.update()->resume();
            QVERIFY(TestSupport::waitFor([&] { return ended; }, 10000));
            QCOMPARE(seen.last(), QStringLiteral("更新已完成"));
            QCOMPARE(fixture.readFile(QStringLiteral("a.dll")), kNew);
            // An outdated a.dll costs exactly one request. A current one costs none, even when its
            // manifest came late.
            QCOMPARE(fixture.fileRequests(),
                     outdated ? QStringList{QStringLiteral("/f/a.dll")} : QStringList());
            QVERIFY(!TestSupport::waitFor([&] { return QFile::exists(marker); }, 300));
        }
        // Leaves the installation folder before the fixture goes out of scope at the end of the
        // function.
        QDir::setCurrent(previous);
    }
};

QTEST_GUILESS_MAIN(TestQuietStart)
#include "tst_quietstart.moc"
