#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// The three programs as a user runs them from a shell: --version and --help print
// and exit 0 at once, with no display to open a window on.
class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        bool finished = false;
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QByteArray out;
        QByteArray err;
    };

    static Run run(const QString &program, const QStringList &arguments)
    {
        QTemporaryDir folder;
        QProcess process;
        // No display and no platform plugin chosen: a program that got as far as
        // starting Qt's GUI would fail here, not print.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.path());
        process.start(program, arguments);
        Run result;
        result.finished = process.waitForFinished(10000);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.exitCode = process.exitCode();
        result.status = process.exitStatus();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        // Nothing of a run is left in the folder: no log, no settings, no data.
        if (result.finished && !QDir(folder.path()).isEmpty())
            result.exitCode = -2;
        return result;
    }

private slots:
    void answersAndExits_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        for (const char *program : {"Miradesk", "Miraboot", "Mirasim"}) {
            const QString path =
                QString::fromUtf8(MIRA_BIN) + QLatin1Char('/') + QString::fromLatin1(program);
            QTest::addRow("%s --version", program) << path << QStringList{"--version"} << false;
            QTest::addRow("%s -v", program) << path << QStringList{"-v"} << false;
            QTest::addRow("%s --help", program) << path << QStringList{"--help"} << true;
            QTest::addRow("%s -h", program) << path << QStringList{"-h"} << true;
        }
        // The two the user starts ignore every other argument.
        for (const char *program : {"Miradesk", "Miraboot"}) {
            const QString path =
                QString::fromUtf8(MIRA_BIN) + QLatin1Char('/') + QString::fromLatin1(program);
            QTest::addRow("%s other --version", program)
                << path << QStringList{"--other", "x", "--version"} << false;
            QTest::addRow("%s other --help", program)
                << path << QStringList{"-geometry", "--help", "--version"} << true;
        }
    }
    void answersAndExits()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        const QString name = QFileInfo(program).fileName();
        const Run result = run(program, arguments);
        QVERIFY2(result.finished, "still running after 10 s");
        QCOMPARE(result.status, QProcess::NormalExit);
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const QString out = QString::fromUtf8(result.out);
        if (help) {
            // The form help2man reads: a usage line, then the options.
            QVERIFY2(out.startsWith(QStringLiteral("Usage: ")), result.out.constData());
            QVERIFY2(out.contains(name), result.out.constData());
            QVERIFY(out.contains(QStringLiteral("--help")));
            QVERIFY(out.contains(QStringLiteral("--version")));
            QVERIFY(out.count(QLatin1Char('\n')) >= 6);
        } else {
            QCOMPARE(out,
                     name + QLatin1Char(' ') + QString::fromUtf8(MIRA_VERSION) + QLatin1Char('\n'));
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
