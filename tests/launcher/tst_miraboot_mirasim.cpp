/*
 * Runs the built launcher against a live Mirasim process and checks the installed files, the
 * printed status lines and the start of the main program. Server, data folder and installation are
 * shared, and Qt Test runs the functions in declaration order, so the second test relies on the
 * installation that the first one filled and updated. Each round takes the same path: files go
 * into the published folder, publish() has the server sign them, runMiraboot() returns the status
 * lines and waitForMainProgram() looks for a marker file.
 */
#include "UpdateFixture.h"
#include "launcher/core/UpdateManifest.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using LauncherFiles::readFile;
using LauncherFiles::statusLines;
using LauncherFiles::writeFile;

// Miraboot against Mirasim's update server: Mirasim publishes and signs the
// files of its update folder, the installation trusts Mirasim's public key.
class TestMirabootMirasim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(7, {QStringLiteral("--speed"), QStringLiteral("0")}),
                 qPrintable(m_sim.errorText()));
        m_data = m_sim.dataDir();
        QVERIFY(m_install.isValid());
    }

    void updatesFromMirasimAndStartsMainProgram()
    {
        const QString published = m_data + QStringLiteral("/update/files");
        writeFile(published + QStringLiteral("/app.dat"), "application data, version 2\n");
        // The explicit length keeps the zero byte after MZ: 2 + 1 + 1 + 7 = 11 bytes. Without it
        // QByteArray would stop at the zero and the file would hold only MZ.
        writeFile(published + QStringLiteral("/plugins/lib.dll"),
                  QByteArray("MZ\0\x90 lib v2", 11));
        writeFile(published + QStringLiteral("/keep.txt"), "unchanged\n");
        publish();

        const QString install = m_install.path();
        QVERIFY(QFile::copy(QStringLiteral(FAKE_MIRADESK), install + QStringLiteral("/Miradesk")));
        // The launcher has to execute this copy, whatever rights the source file had.
        QVERIFY(QFile::setPermissions(install + QStringLiteral("/Miradesk"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::copy(m_sim.hostsFile(), install + QStringLiteral("/hosts.ini")));
        QVERIFY(QFile::copy(m_data + QStringLiteral("/update.pub"),
                            install + QStringLiteral("/update.pub")));
        // Three cases meet here: app.dat differs from the published file, plugins/lib.dll is
        // missing and keep.txt is equal.
        writeFile(install + QStringLiteral("/app.dat"), "application data, version 1\n");
        writeFile(install + QStringLiteral("/keep.txt"), "unchanged\n");
        // Taken before the first run, because a needless rewrite of keep.txt with the same bytes
        // would show only in its time.
        const QDateTime keptTime = QFileInfo(install + QStringLiteral("/keep.txt")).lastModified();

        // What Mirasim lists, and which of those the installation lacks or differs in.
        const UpdateManifest manifest =
            UpdateManifest::parse(readFile(m_data + QStringLiteral("/update/update.xml")));
        QCOMPARE(manifest.status, UpdateManifest::Ok);
        QStringList expectedStatuses{QStringLiteral("开始下载")};
        QStringList changed;
        // The expectation is worked out from the manifest, so it also holds if more files are
        // listed than the three written above. Manifest order becomes the order of the download
        // lines. For dir "plugins" and name "lib.dll" the path is "plugins/lib.dll", while the
        // status line carries only "lib.dll".
        for (const ManifestEntry &entry : manifest.files) {
            const QString relative =
                entry.dir.isEmpty() ? entry.name : entry.dir + QLatin1Char('/') + entry.name;
            if (readFile(install + QLatin1Char('/') + relative) !=
                readFile(published + QLatin1Char('/') + relative)) {
                changed << relative;
                expectedStatuses << QStringLiteral("正在下载：") + entry.name;
            }
        }
        expectedStatuses << QStringLiteral("更新已完成");
        // Guards the expectation itself: an empty list of changes would let the comparisons below
        // pass without any download.
        QVERIFY2(changed.contains(QStringLiteral("app.dat")), qPrintable(changed.join(' ')));
        QVERIFY2(changed.contains(QStringLiteral("plugins/lib.dll")),
                 qPrintable(changed.join(' ')));
        QVERIFY(!changed.contains(QStringLiteral("keep.txt")));

        QCOMPARE(runMiraboot(), expectedStatuses);
        for (const QString &relative : changed)
            QCOMPARE(readFile(install + QLatin1Char('/') + relative),
                     readFile(published + QLatin1Char('/') + relative));
        QCOMPARE(QFileInfo(install + QStringLiteral("/keep.txt")).lastModified(), keptTime);
        QVERIFY(waitForMainProgram());

        // Started again, everything is current.
        QFile::remove(install + QStringLiteral("/miradesk-started.txt"));
        // With nothing left to fetch, only the first and last line remain. The marker was deleted
        // beforehand, so the wait below can be satisfied only by this second run.
        QCOMPARE(runMiraboot(),
                 (QStringList{QStringLiteral("开始下载"), QStringLiteral("更新已完成")}));
        QVERIFY(waitForMainProgram());
    }

    // Republished files are picked up, the timestamp moves on; an installation
    // trusting another key ignores the manifest.
    void untrustedKeyChangesNothing()
    {
        const QString install = m_install.path();
        writeFile(m_data + QStringLiteral("/update/files/app.dat"),
                  "application data, version 3\n");
        publish();
        // Still the version 2 that the first test installed, so an update carried out by mistake
        // would show up as version 3.
        const QByteArray before = readFile(install + QStringLiteral("/app.dat"));
        QByteArray key = readFile(install + QStringLiteral("/update.pub"));
        const QByteArray trusted = key;
        // Same key id, other key bytes: a character near the end of the key line changed.
        QList<QByteArray> lines = key.trimmed().split('\n');
        // A reference into the list, so the changed character is part of the join below.
        QByteArray &line = lines.last();
        // Becomes A, or B where it was A already, so the character differs in either case and the
        // line keeps its length.
        line[line.size() - 5] = line.at(line.size() - 5) == 'A' ? 'B' : 'A';
        writeFile(install + QStringLiteral("/update.pub"), lines.join('\n') + '\n');

        QFile::remove(install + QStringLiteral("/miradesk-started.txt"));
        QCOMPARE(runMiraboot(), QStringList{QStringLiteral("未能加载配置文件本次更新取消！")});
        QCOMPARE(readFile(install + QStringLiteral("/app.dat")), before);
        QVERIFY(waitForMainProgram());

        // With the original key back, the same published manifest is accepted, which ties the
        // refusal to the key alone. Only app.dat has changed since the first test, hence a single
        // download line.
        writeFile(install + QStringLiteral("/update.pub"), trusted);
        QFile::remove(install + QStringLiteral("/miradesk-started.txt"));
        QCOMPARE(runMiraboot(),
                 (QStringList{QStringLiteral("开始下载"), QStringLiteral("正在下载：app.dat"),
                              QStringLiteral("更新已完成")}));
        QCOMPARE(readFile(install + QStringLiteral("/app.dat")),
                 QByteArray("application data, version 3\n"));
    }

private:
    // Posts an empty request to the admin address and waits up to ten seconds for the answer. Call
    // it after writing the files and before running the launcher.
    void publish()
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.post(
            QNetworkRequest(QUrl(m_sim.adminUrl() + QStringLiteral("/admin/update/publish"))),
            QByteArray());
        QVERIFY(TestSupport::waitFor([&] { return reply->isFinished(); }, 10000));
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        // The default of -1 makes a missing status or a body that is not JSON fail here, where a
        // plain toInt() would yield 0 and pass.
        QCOMPARE(answer.value(QStringLiteral("status")).toInt(-1), 0);
        reply->deleteLater();
        // Signed timestamps are whole seconds and only grow between publications.
        QTest::qWait(1100);
    }

    // Runs the launcher with the installation as its working directory and returns the status
    // lines from both output channels. If it cannot start or has not finished after 30 seconds,
    // the result is one English line that matches no expectation and so appears in the failed
    // comparison.
    QStringList runMiraboot()
    {
        QProcess launcher;
        launcher.setWorkingDirectory(m_install.path());
        launcher.start(QStringLiteral(MIRABOOT), QStringList());
        if (!launcher.waitForFinished(30000))
            return {QStringLiteral("Miraboot did not quit")};
        return statusLines(launcher.readAllStandardError() + launcher.readAllStandardOutput());
    }

    // Waits up to ten seconds for the marker's content, not just its existence, since a file can
    // exist before its text is written. A marker from an earlier run must be removed first.
    bool waitForMainProgram()
    {
        const QString marker = m_install.path() + QStringLiteral("/miradesk-started.txt");
        return TestSupport::waitFor([&] { return readFile(marker).contains("folder="); }, 10000);
    }

    MirasimProcess m_sim;
    QString m_data;
    QTemporaryDir m_install;
};

QTEST_GUILESS_MAIN(TestMirabootMirasim)
#include "tst_miraboot_mirasim.moc"
