#include "UpdateFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

const QByteArray kOld = "old library\n";
const QByteArray kNew = QByteArray("new library \0\x7f", 14);
const QByteArray kKept = "unchanged file\n";

using LauncherFiles::statusLines;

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
        fixture.writeFile(QStringLiteral("a.dll"), kOld);
        fixture.writeFile(QStringLiteral("keep.txt"), kKept);
        fixture.writeFile(QStringLiteral("unlisted.txt"), kOld);
        fixture.writeFile(QStringLiteral("hosts.ini"),
                          "[roles]\nVendorUpdateHost=" + fixture.server().baseUrl().toUtf8() +
                              "\n");
        fixture.serve("/f/a.dll", kNew);
        fixture.serve("/f/new.dat", kNew);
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
            QByteArray changed = manifest;
            changed.replace("keep.txt", "kepp.txt");
            fixture.publishRaw(changed, fixture.key().sign(manifest, "timestamp:1700000000"));
        }
        if (!silentPath.isEmpty()) {
            ScriptedReply silent;
            silent.hang = true;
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
        const QByteArray started = fixture.readFile(QStringLiteral("miradesk-started.txt"));
        QVERIFY2(started.contains("arguments=0\n"), started.constData());
        QVERIFY2(
            started.contains("folder=" + QDir(fixture.install()).canonicalPath().toUtf8() + "\n"),
            started.constData());

        QCOMPARE(fixture.fileRequests(), requests);
        QCOMPARE(fixture.readFile(QStringLiteral("keep.txt")), kKept);
        QCOMPARE(fixture.readFile(QStringLiteral("unlisted.txt")), kOld);
        QVERIFY(QFileInfo(mainProgram).isExecutable());
        QCOMPARE(fixture.readFile(QStringLiteral("a.dll")), aDll);
        QCOMPARE(fixture.readFile(QStringLiteral("data/sub/new.dat")), newDat);
        QCOMPARE(fixture.exists(QStringLiteral("data/sub/new.dat")), !newDat.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMiraboot)
#include "tst_miraboot.moc"
