#include "UpdateFixture.h"
#include "tests/support/EndlessServer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

const QByteArray kOld = "old library\n";
// The length is given because the text holds a zero byte, at which the plain constructor would
// stop: 12 characters, the zero and 0x7f make 14. A download that treats content as text would be
// noticed.
const QByteArray kNew = QByteArray("new library \0\x7f", 14);
const QByteArray kKept = "unchanged file\n";

using LauncherFiles::statusLines;

// Expected both when the manifest is not accepted and when the deadline ends an update already
// under way.
const QString kCancelled = QStringLiteral("未能加载配置文件本次更新取消！");

// The stand-in main program, as the installation's "Miradesk".
bool installMainProgram(const UpdateFixture &fixture)
{
    const QString mainProgram = fixture.install() + QStringLiteral("/Miradesk");
    // QFile::copy does not overwrite, so a second call on the same fixture returns false. The mode
    // is set explicitly so that the copy can be run and only its owner may write it.
    return QFile::copy(QStringLiteral(FAKE_MIRADESK), mainProgram) &&
           QFile::setPermissions(mainProgram,
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What one launcher process left behind; the time doubles as the success flag, so callers test
// elapsedMs >= 0.
struct LauncherRun
{
    QByteArray output;
    qint64 elapsedMs = -1; // -1: still running after the wait
};

// Runs Miraboot in the installation with these extra environment variables and
// waits for it to quit.
LauncherRun runLauncher(const UpdateFixture &fixture, const QMap<QString, QString> &extra,
                        int waitMs = 30000, const QString &program = QStringLiteral(MIRABOOT))
{
    QProcess launcher;
    launcher.setWorkingDirectory(fixture.install());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inserting replaces a variable of the same name, so a test can override PATH and still keep
    // the rest of the system's environment.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        environment.insert(it.key(), it.value());
    launcher.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    launcher.start(program, QStringList());
    LauncherRun run;
    // Only a normal exit with code 0 records a time. A crash, another exit code or a failed start
    // leaves -1 as well, which is how the test without a display recognises the launcher's abort.
    if (launcher.waitForFinished(waitMs) && launcher.exitStatus() == QProcess::NormalExit &&
        launcher.exitCode() == 0)
        run.elapsedMs = timer.elapsed();
    // A launcher that outlasts the wait is killed and reaped here, so that it cannot go on
    // changing the installation while the test checks it.
    if (launcher.state() != QProcess::NotRunning) {
        launcher.kill();
        launcher.waitForFinished();
    }
    // Standard error comes first, then standard output, so the order of lines is kept within each
    // stream but not between the two.
    run.output = launcher.readAllStandardError() + launcher.readAllStandardOutput();
    return run;
}

// Polls for up to 10 seconds, because the main program is a process of its own and may write its
// marker after the launcher has quit.
bool mainProgramStarted(const UpdateFixture &fixture)
{
    return TestSupport::waitFor(
        [&] {
            // "folder=" comes after "arguments=" in a record, so finding it means more than the
            // first line has arrived.
            return fixture.readFile(QStringLiteral("miradesk-started.txt")).contains("folder=");
        },
        10000);
}

// The update server lists one file, served as `served` from /f/<name>; the installation
// holds `installed`.
void publishOneFile(UpdateFixture &fixture, const QString &name, const QByteArray &installed,
                    const QByteArray &served)
{
    // The manifest carries the digest of `served`, so the file counts as current when `installed`
    // has the same bytes and as outdated otherwise.
    fixture.writeFile(name, installed);
    fixture.serve("/f/" + name.toUtf8(), served);
    fixture.publish(
        "<filelist>" +
        fixture.withBase(UpdateFixture::fileElement(name, QString(), QStringLiteral("@/f/") + name,
                                                    UpdateFixture::md5(served))) +
        "</filelist>");
}

// keep.txt as kKept on the fixture's update server, `installed` in the installation.
void publishKeepTxt(UpdateFixture &fixture, const QByteArray &installed)
{
    // hosts.ini is what sends the launcher to the loopback server, so it must be written before
    // the launcher starts.
    fixture.writeFile(QStringLiteral("hosts.ini"),
                      "[roles]\nVendorUpdateHost=" + fixture.server().baseUrl().toUtf8() + "\n");
    publishOneFile(fixture, QStringLiteral("keep.txt"), installed, kKept);
}

int startCount(const UpdateFixture &fixture)
{
    return fixture.readFile(QStringLiteral("miradesk-started.txt")).count("folder=");
}

// Hidden files count too, so a partial download under a dot name would be found. A staging folder
// that was never created also passes, and subfolders are not searched.
bool stagingHoldsNoFile(const UpdateFixture &fixture)
{
    return QDir(fixture.install() + QStringLiteral("/download/staging"))
        .entryList(QDir::Files | QDir::Hidden)
        .isEmpty();
}

} // namespace

// The real Miraboot binary in a temporary installation, against an update server
// on loopback, with a stand-in main program that leaves a marker file.
class TestMiraboot : public QObject
{
    Q_OBJECT

private slots:
    void updatesAndStartsMainProgram_data()
    {
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<QByteArray>("silentPath"); // accepted and never answered
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QByteArray>("aDll");   // a.dll afterwards
        QTest::addColumn<QByteArray>("newDat"); // data/sub/new.dat afterwards, empty = none
        // keep.txt is missing from the list because its installed copy already matches the
        // manifest.
        const QStringList downloaded{QStringLiteral("开始下载"), QStringLiteral("正在下载：a.dll"),
                                     QStringLiteral("正在下载：new.dat"),
                                     QStringLiteral("更新已完成")};
        const QStringList cancelled{QStringLiteral("未能加载配置文件本次更新取消！")};
        const QStringList bothFiles{QStringLiteral("/f/a.dll"), QStringLiteral("/f/new.dat")};
        QTest::newRow("signed update")
            << false << QByteArray() << downloaded << bothFiles << kNew << kNew;
        QTest::newRow("manifest changed after signing")
            << true << QByteArray() << cancelled << QStringList() << kOld << QByteArray();
        // The stall limit is shortened for the test; the launcher gives up, keeps the
        // installed files and starts the main program all the same.
        QTest::newRow("manifest never answered") << false << QByteArray("/update.xml") << cancelled
                                                 << QStringList() << kOld << QByteArray();
        // One silent file does not end the update: a.dll stays old after the stall limit, new.dat
        // still arrives, and the statuses are the same as for a full success.
        QTest::newRow("a file never answered")
            << false << QByteArray("/f/a.dll") << downloaded << bothFiles << kOld << kNew;
    }

    void updatesAndStartsMainProgram()
    {
        QFETCH(bool, tampered);
        QFETCH(QByteArray, silentPath);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, requests);
        QFETCH(QByteArray, aDll);
        QFETCH(QByteArray, newDat);

        UpdateFixture fixture;
        QVERIFY(fixture.isValid());
        const QString mainProgram = fixture.install() + QStringLiteral("/Miradesk");
        QVERIFY(QFile::copy(QStringLiteral(FAKE_MIRADESK), mainProgram));
        QVERIFY(QFile::setPermissions(mainProgram,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Three cases in one folder: a.dll is outdated, keep.txt is current, and unlisted.txt is
        // not in the manifest and must be left alone.
        fixture.writeFile(QStringLiteral("a.dll"), kOld);
        fixture.writeFile(QStringLiteral("keep.txt"), kKept);
        fixture.writeFile(QStringLiteral("unlisted.txt"), kOld);
        fixture.writeFile(QStringLiteral("hosts.ini"),
                          "[roles]\nVendorUpdateHost=" + fixture.server().baseUrl().toUtf8() +
                              "\n");
        fixture.serve("/f/a.dll", kNew);
        fixture.serve("/f/new.dat", kNew);
        // These bytes differ from the installed ones, so a needless fetch would show in the file
        // as well as in the request list.
        fixture.serve("/f/keep.txt", "must not be fetched");
        const QByteArray files =
            UpdateFixture::fileElement(QStringLiteral("keep.txt"), QString(),
                                       QStringLiteral("@/f/keep.txt"), UpdateFixture::md5(kKept)) +
            UpdateFixture::fileElement(QStringLiteral("a.dll"), QString(),
                                       QStringLiteral("@/f/a.dll"), UpdateFixture::md5(kNew)) +
            UpdateFixture::fileElement(QStringLiteral("new.dat"), QStringLiteral("data/sub"),
                                       QStringLiteral("@/f/new.dat"), UpdateFixture::md5(kNew));
        const QByteArray manifest = "<filelist>" + fixture.withBase(files) + "</filelist>";
        fixture.publish(manifest);
        if (tampered) {
            // Only one letter of a file name changes, and the signature is the valid one for the
            // unchanged text. The manifest stays well formed, so the signature check is what has
            // to stop it.
            QByteArray changed = manifest;
            changed.replace("keep.txt", "kepp.txt");
            fixture.publishRaw(changed, fixture.key().sign(manifest, "timestamp:1700000000"));
        }
        if (!silentPath.isEmpty()) {
            ScriptedReply silent;
            silent.hang = true;
            // Routed after the normal content has been served, so that the silent reply takes its
            // place for this path.
            fixture.server().route("GET", silentPath, silent);
        }

        QProcess launcher;
        launcher.setWorkingDirectory(fixture.install());
        if (!silentPath.isEmpty()) {
            // Shortened only where a server stays silent; still long enough that an
            // answering loopback server on a busy machine is never cut off.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("MIRABOOT_STALL_LIMIT_MS"), QStringLiteral("1500"));
            launcher.setProcessEnvironment(environment);
        }
        // Started here rather than through runLauncher, so that a timeout, a crash and a bad exit
        // code each fail with their own message.
        launcher.start(QStringLiteral(MIRABOOT), QStringList());
        QVERIFY2(launcher.waitForFinished(30000), "Miraboot did not quit");
        const QByteArray output =
            launcher.readAllStandardError() + launcher.readAllStandardOutput();
        QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launcher.exitCode(), 0);
        QCOMPARE(statusLines(output), statuses);

        const QString marker = fixture.install() + QStringLiteral("/miradesk-started.txt");
        QVERIFY2(TestSupport::waitFor([&] { return QFile(marker).size() > 0; }, 10000),
                 "main program was not started");
        QVERIFY(TestSupport::waitFor([&] {
            return fixture.readFile(QStringLiteral("miradesk-started.txt")).contains("folder=");
        }));
        // Once: a second start would come at once, from the same end of the update.
        TestSupport::waitFor([&] { return startCount(fixture) > 1; }, 300);
        QCOMPARE(startCount(fixture), 1);
        const QByteArray started = fixture.readFile(QStringLiteral("miradesk-started.txt"));
        QVERIFY2(started.contains("arguments=0\n"), started.constData());
        QVERIFY2(
            started.contains("folder=" + QDir(fixture.install()).canonicalPath().toUtf8() + "\n"),
            started.constData());

        // The whole list is compared in order, so an extra request, such as one for keep.txt,
        // fails the test too.
        QCOMPARE(fixture.fileRequests(), requests);
        QCOMPARE(fixture.readFile(QStringLiteral("keep.txt")), kKept);
        QCOMPARE(fixture.readFile(QStringLiteral("unlisted.txt")), kOld);
        QVERIFY(QFileInfo(mainProgram).isExecutable());
        QCOMPARE(fixture.readFile(QStringLiteral("a.dll")), aDll);
        QCOMPARE(fixture.readFile(QStringLiteral("data/sub/new.dat")), newDat);
        // Comparing contents alone could not tell a missing new.dat from an empty one.
        QCOMPARE(fixture.exists(QStringLiteral("data/sub/new.dat")), !newDat.isEmpty());
    }

    // A display is needed only when there is something to show: a current
    // installation is checked and the main program started without a window, and no
    // plugin is loaded (the network's bearer plugins would ask the system's network
    // managers over D-Bus first); a file to download brings the window up, which
    // cannot be shown without a display.
    void displayOnlyForSomethingToShow_data()
    {
        QTest::addColumn<bool>("outdated");
        QTest::addColumn<bool>("quitsNormally");
        QTest::newRow("current installation") << false << true;
        QTest::newRow("file to download") << true << false;
    }

    void displayOnlyForSomethingToShow()
    {
        QFETCH(bool, outdated);
        QFETCH(bool, quitsNormally);

        UpdateFixture fixture;
        QVERIFY(fixture.isValid());
        QVERIFY(installMainProgram(fixture));
        publishKeepTxt(fixture, outdated ? kOld : kKept);

        // No platform plugin has this name, so a launcher that tries to open a window cannot go
        // on. QT_DEBUG_PLUGINS makes Qt log its plugin search, which is what the "/bearer" check
        // below reads.
        const LauncherRun run = runLauncher(
            fixture, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-display")},
                      {QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1")}});
        // One comparison serves both rows: -1 must come back exactly where the launcher is
        // expected to fail.
        QVERIFY2((run.elapsedMs >= 0) == quitsNormally, run.output.constData());
        if (!quitsNormally) {
            // The output must name the display, so that a launcher failing for another reason does
            // not pass.
            QVERIFY2(run.output.contains("no-such-display"), run.output.constData());
            return;
        }
        QCOMPARE(statusLines(run.output),
                 (QStringList{QStringLiteral("开始下载"), QStringLiteral("更新已完成")}));
        QVERIFY2(!run.output.contains("/bearer"), run.output.constData());
        QVERIFY2(mainProgramStarted(fixture), "main program was not started");
        // fileRequests leaves out the manifest and its signature, which are fetched even when
        // nothing is outdated.
        QCOMPARE(fixture.fileRequests(), QStringList());
    }

    // The window's module runs as the launcher: one another user could replace is not
    // loaded. Without a usable module the update goes on to its end without a window
    // (and without a display).
    void updatesWithoutWindowModule_data()
    {
        QTest::addColumn<bool>("groupWritable"); // false: no module beside the launcher
        QTest::newRow("module missing") << false;
        QTest::newRow("module writable by the group") << true;
    }

    void updatesWithoutWindowModule()
    {
        QFETCH(bool, groupWritable);

        UpdateFixture fixture;
        QVERIFY(fixture.isValid());
        QVERIFY(installMainProgram(fixture));
        // The launcher is copied to a folder of its own because it looks for the window module
        // beside itself; there the test decides whether a module exists and with what mode.
        const QString folder = fixture.root() + QStringLiteral("/launcher");
        QVERIFY(QDir().mkpath(folder));
        // The launcher and the module share this mode, and the module gets group write on top, so
        // that single bit is what must get it refused.
        const QFile::Permissions usual = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup;
        QVERIFY(QFile::copy(QStringLiteral(MIRABOOT), folder + QStringLiteral("/Miraboot")));
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/Miraboot"), usual));
        const QString module =
            folder + QLatin1Char('/') + QFileInfo(QStringLiteral(MIRABOOT_WINDOW)).fileName();
        if (groupWritable) {
            QVERIFY(QFile::copy(QStringLiteral(MIRABOOT_WINDOW), module));
            QVERIFY(QFile::setPermissions(module, usual | QFile::WriteGroup));
        }
        // The outdated file gives the launcher something to show; with a current one the module
        // would not be needed and the test would prove nothing.
        publishKeepTxt(fixture, kOld);

        const LauncherRun run = runLauncher(
            fixture, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-display")}},
            30000, folder + QStringLiteral("/Miraboot"));
        // With this display name, loading the window would end the launcher as in the test above,
        // so a clean exit shows that it went on without one.
        QVERIFY2(run.elapsedMs >= 0, run.output.constData());
        // Both rows expect the same message: a missing module is reported like one with an
        // unacceptable mode.
        QVERIFY2(run.output.contains("window module refused"), run.output.constData());
        QCOMPARE(statusLines(run.output),
                 (QStringList{QStringLiteral("开始下载"), QStringLiteral("正在下载：keep.txt"),
                              QStringLiteral("更新已完成")}));
        QCOMPARE(fixture.readFile(QStringLiteral("keep.txt")), kKept);
        QVERIFY2(mainProgramStarted(fixture), "main program was not started");
    }

    // A hostile or broken update server cannot hold the main program back nor fill
    // the disk: the manifest is cut at 1 MB, its signature at 4 KB, a listed file at its size, and
    // the whole update ends at its deadline. Nothing partial stays behind.
    void hostileServerCannotHoldTheStart_data()
    {
        // A row sets either updateHost or fileKind. The first puts the manifest or its signature
        // on the endless server; the second leaves a properly signed manifest on the fixture's
        // server and makes only a.dll endless.
        QTest::addColumn<QString>("updateHost"); // endless kind, or empty: the fixture's server
        QTest::addColumn<QString>("fileKind");   // where a.dll comes from; empty: the fixture's
        QTest::addColumn<QString>("size");       // a.dll's size attribute
        QTest::addColumn<int>("deadlineMs");     // 0: the default
        QTest::addColumn<QStringList>("statuses");
        const QStringList fileTried{QStringLiteral("开始下载"), QStringLiteral("正在下载：a.dll"),
                                    QStringLiteral("更新已完成")};
        QTest::newRow("endless manifest")
            << "chunked" << QString() << QString() << 0 << QStringList{kCancelled};
        QTest::newRow("manifest announced as 3 GB")
            << "announced" << QString() << QString() << 0 << QStringList{kCancelled};
        QTest::newRow("endless signature")
            << "signature" << QString() << QString() << 0 << QStringList{kCancelled};
        QTest::newRow("manifest trickling past the deadline")
            << "trickle" << QString() << QString() << 1500 << QStringList{kCancelled};
        // The size given is that of kNew, 14 bytes, so the download must be cut as soon as the
        // stream runs past it.
        QTest::newRow("endless file longer than its size")
            << QString() << "chunked" << QString::number(kNew.size()) << 0 << fileTried;
        QTest::newRow("file announced as 3 GB, no size given")
            << QString() << "announced" << QString() << 0 << fileTried;
        // Unlike the two rows above, this one ends cancelled: a file that breaks its size limit is
        // skipped, but the deadline stops the whole update.
        QTest::newRow("file trickling past the deadline")
            << QString() << "trickle" << QString() << 2000
            << QStringList{QStringLiteral("开始下载"), QStringLiteral("正在下载：a.dll"),
                           kCancelled};
    }

    void hostileServerCannotHoldTheStart()
    {
        QFETCH(QString, updateHost);
        QFETCH(QString, fileKind);
        QFETCH(QString, size);
        QFETCH(int, deadlineMs);
        QFETCH(QStringList, statuses);

        UpdateFixture fixture;
        QVERIFY(fixture.isValid());
        EndlessServer endless;
        QVERIFY(installMainProgram(fixture));
        fixture.writeFile(QStringLiteral("a.dll"), kOld);
        const QString host = updateHost.isEmpty() ? fixture.server().baseUrl()
                                                  : endless.base(updateHost.toLatin1().constData());
        fixture.writeFile(QStringLiteral("hosts.ini"),
                          "[roles]\nVendorUpdateHost=" + host.toUtf8() + "\n");
        const QString url =
            fileKind.isEmpty()
                ? fixture.server().baseUrl() + QStringLiteral("/f/a.dll")
                : endless.base(fileKind.toLatin1().constData()) + QStringLiteral("/a.dll");
        QByteArray entry = UpdateFixture::fileElement(QStringLiteral("a.dll"), QString(), url,
                                                      UpdateFixture::md5(kNew));
        // The attribute is spliced in before the closing "/>", giving size="14" for kNew. This
        // comes before publish, so the signature covers it.
        if (!size.isEmpty())
            entry.replace("/>", " size=\"" + size.toUtf8() + "\"/>");
        fixture.serve("/f/a.dll", kNew);
        fixture.publish("<filelist>" + entry + "</filelist>");

        QMap<QString, QString> environment;
        if (deadlineMs > 0)
            environment.insert(QStringLiteral("MIRABOOT_DEADLINE_MS"), QString::number(deadlineMs));
        // The wait exceeds the longest time allowed below, 2000 + 15000 = 17000 ms, so a launcher
        // that is merely late fails on its time and not as one that never quit.
        const LauncherRun run = runLauncher(fixture, environment, 20000);
        QVERIFY2(run.elapsedMs >= 0, "Miraboot did not quit");
        // Promptly: the caps cut in at once, the deadline when it is due. The slack covers a
        // sanitized build on a busy machine; without the caps the default deadline is minutes.
        QVERIFY2(run.elapsedMs < deadlineMs + 15000, qPrintable(QString::number(run.elapsedMs)));
        QCOMPARE(statusLines(run.output), statuses);
        QVERIFY2(mainProgramStarted(fixture), "main program was not started");

        // The server counts what it sent, which includes bytes still in socket buffers when the
        // launcher hung up. 64 MB leaves room for that and is still far below the announced 3 GB.
        QVERIFY2(endless.bytesSent() < 64 * 1024 * 1024,
                 qPrintable(QString::number(endless.bytesSent())));
        // What the endless host sent is not kept: the manifest, or the signature beside it.
        if (updateHost == QLatin1String("signature"))
            QVERIFY(!fixture.exists(QStringLiteral("download/update.xml.minisig")));
        else if (!updateHost.isEmpty())
            QVERIFY(!fixture.exists(QStringLiteral("download/update.xml")));
        QVERIFY(stagingHoldsNoFile(fixture));
        // Holds in the file rows too: the installed copy is not replaced by a download that was
        // cut short.
        QCOMPARE(fixture.readFile(QStringLiteral("a.dll")), kOld);
    }

    // The main program is the installation's own, started by its path: a "Miradesk"
    // found first on the PATH is not run.
    void mainProgramIsStartedByItsPath()
    {
        UpdateFixture fixture;
        QVERIFY(fixture.isValid());
        QVERIFY(installMainProgram(fixture));
        // The installation is current, so the run goes straight to starting the main program.
        publishKeepTxt(fixture, kKept);
        const QString planted = fixture.root() + QStringLiteral("/planted");
        // The script appends to the same marker in its working folder, so if it were run the word
        // "planted" would appear there.
        LauncherFiles::writeFile(planted + QStringLiteral("/Miradesk"),
                                 "#!/bin/sh\necho planted >> miradesk-started.txt\n");
        QVERIFY(QFile::setPermissions(planted + QStringLiteral("/Miradesk"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The planted folder goes in front of the old PATH, so a lookup by bare name would find
        // the script first.
        const LauncherRun run = runLauncher(
            fixture, {{QStringLiteral("PATH"),
                       planted + QStringLiteral(":") + QString::fromLocal8Bit(qgetenv("PATH"))}});
        QVERIFY2(run.elapsedMs >= 0, run.output.constData());
        QVERIFY2(mainProgramStarted(fixture), run.output.constData());
        QCOMPARE(startCount(fixture), 1);
        QVERIFY(!fixture.readFile(QStringLiteral("miradesk-started.txt")).contains("planted"));
    }

    // What another local user could change decides nothing: with a linked download
    // or staging folder, or a trust file others may write, Miraboot fetches nothing,
    // deletes nothing through the link, and starts the installed main program.
    void untrustedInstallationIsNotUpdated_data()
    {
        // The text picks the one change made to an otherwise good installation further down.
        QTest::addColumn<QString>("mode");
        QTest::newRow("staging folder is a link") << "staging link";
        QTest::newRow("download folder is a link") << "download link";
        QTest::newRow("hosts.ini writable by the group") << "hosts group";
        QTest::newRow("hosts.ini writable by others") << "hosts others";
        QTest::newRow("hosts.ini of another user") << "hosts owner";
        QTest::newRow("update.pub writable by the group") << "key group";
        QTest::newRow("CA file writable by the group") << "ca group";
        QTest::newRow("download folder writable by others") << "download others";
    }

    void untrustedInstallationIsNotUpdated()
    {
        QFETCH(QString, mode);
        // Giving a file away needs root, so this row is skipped for other users instead of
        // failing.
        if (mode.endsWith(QLatin1String("owner")) && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");

        UpdateFixture fixture;
        QVERIFY(fixture.isValid());
        QVERIFY(installMainProgram(fixture));
        // Lies outside the installation and is the target of the links; its one file shows whether
        // anything was deleted or written through them.
        const QString elsewhere = fixture.root() + QStringLiteral("/elsewhere");
        LauncherFiles::writeFile(elsewhere + QStringLiteral("/precious.txt"), kKept);
        LauncherFiles::writeFile(fixture.root() + QStringLiteral("/ca.pem"), "not a certificate");
        // The [tls] entry names the CA file so that the launcher has its mode to judge; the other
        // rows leave that file's mode alone.
        fixture.writeFile(QStringLiteral("hosts.ini"),
                          "[roles]\nVendorUpdateHost=" + fixture.server().baseUrl().toUtf8() +
                              "\n[tls]\nca=" + fixture.root().toUtf8() + "/ca.pem\n");
        // a.dll is outdated and the manifest is validly signed, so a launcher that did not refuse
        // would have something to fetch.
        publishOneFile(fixture, QStringLiteral("a.dll"), kOld, kNew);

        const QString install = fixture.install() + QLatin1Char('/');
        // Everyone may read, but only the owner may write. Each permission row for a file adds one
        // write bit to this, and that bit alone has to cause the refusal.
        const QFile::Permissions common = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                          QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
        if (mode == QLatin1String("staging link")) {
            // The download folder itself is a real one here, so the link one level below it is
            // what must be noticed.
            QVERIFY(QDir().mkpath(install + QStringLiteral("download")));
            QVERIFY(QFile::link(elsewhere, install + QStringLiteral("download/staging")));
        } else if (mode == QLatin1String("download link")) {
            // Here the parent is the link, so a staging folder made below it would land in the
            // outside folder.
            QVERIFY(QFile::link(elsewhere, install + QStringLiteral("download")));
        } else if (mode == QLatin1String("hosts group")) {
            QVERIFY(QFile::setPermissions(install + QStringLiteral("hosts.ini"),
                                          common | QFile::WriteGroup));
        } else if (mode == QLatin1String("hosts others")) {
            QVERIFY(QFile::setPermissions(install + QStringLiteral("hosts.ini"),
                                          common | QFile::WriteOther));
        } else if (mode == QLatin1String("hosts owner")) {
            // The ids only have to differ from root's, under which this row runs; chown returns 0
            // on success.
            QCOMPARE(::chown(QFile::encodeName(install + QStringLiteral("hosts.ini")).constData(),
                             65534, 65534),
                     0);
        } else if (mode == QLatin1String("key group")) {
            QVERIFY(QFile::setPermissions(install + QStringLiteral("update.pub"),
                                          common | QFile::WriteGroup));
        } else if (mode == QLatin1String("ca group")) {
            QVERIFY(QFile::setPermissions(fixture.root() + QStringLiteral("/ca.pem"),
                                          common | QFile::WriteGroup));
        } else if (mode == QLatin1String("download others")) {
            QVERIFY(QDir().mkpath(install + QStringLiteral("download")));
            QVERIFY(QFile::setPermissions(install + QStringLiteral("download"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::WriteOther |
                                              QFile::ExeOther));
        }

        const LauncherRun run = runLauncher(fixture, {});
        QVERIFY2(run.elapsedMs >= 0, "Miraboot did not quit");
        // The cancel message is the only status, so the launcher gave up before it announced any
        // download.
        QCOMPARE(statusLines(run.output), QStringList{kCancelled});
        QVERIFY2(mainProgramStarted(fixture), "main program was not started");
        // Counts all requests, so not even the manifest may have been asked for.
        QCOMPARE(fixture.server().requestCount(), 0);
        QCOMPARE(fixture.readFile(QStringLiteral("a.dll")), kOld);
        QCOMPARE(LauncherFiles::readFile(elsewhere + QStringLiteral("/precious.txt")), kKept);
        // Hidden files are listed as well, so a temporary file written through the link would be
        // found.
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("precious.txt")});
    }
};

// The test itself needs no display, since the launcher's window would live in the child process.
QTEST_GUILESS_MAIN(TestMiraboot)
#include "tst_miraboot.moc"
