#include "shell/core/LogHandler.h"
#include "shell/core/LogMask.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <QThread>
#include <QtTest>

class TestLogHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
    }

    void lineFormat()
    {
        qDebug().noquote() << "LoginWindow::~LoginWindow()";
        const QByteArray log = TestSupport::readLog();
        static const QRegularExpression line(
            QStringLiteral("^LoginWindow::~LoginWindow\\(\\)\\(\\d\\d:\\d\\d:\\d\\d\\)\r\n$"));
        QVERIFY2(line.match(QString::fromUtf8(log)).hasMatch(), log.constData());
    }

    void timeIsCurrent()
    {
        const QString before = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        const QString text = LogHandler::lineText(QStringLiteral("x"));
        const QString after = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        QVERIFY(text == QStringLiteral("x(") + before + QLatin1Char(')') ||
                text == QStringLiteral("x(") + after + QLatin1Char(')'));
    }

    void libpngRule_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("written");
        QTest::newRow("warning libpng")
            << int(QtWarningMsg) << QStringLiteral("libpng warning: iCCP") << false;
        QTest::newRow("debug libpng")
            << int(QtDebugMsg) << QStringLiteral("libpng warning: iCCP") << true;
        QTest::newRow("critical libpng")
            << int(QtCriticalMsg) << QStringLiteral("libpng warning: iCCP") << true;
        QTest::newRow("warning mentions libpng later")
            << int(QtWarningMsg) << QStringLiteral("image: libpng warning") << true;
        QTest::newRow("warning Libpng other case")
            << int(QtWarningMsg) << QStringLiteral("Libpng warning") << true;
    }
    void libpngRule()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(bool, written);
        LogHandler::handleMessage(QtMsgType(type), QMessageLogContext(), text);
        QCOMPARE(TestSupport::readLog().contains(text.toUtf8()), written);
    }

    void sameSecondTwoLines()
    {
        qDebug() << "first";
        qDebug() << "second";
        const QList<QByteArray> lines = TestSupport::readLog().split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last LF
        QVERIFY(lines.at(0).startsWith("first("));
        QVERIFY(lines.at(1).startsWith("second("));
        QVERIFY(lines.at(0).endsWith(")\r"));
    }

    void chineseInLocalEncoding()
    {
        qDebug().noquote() << QStringLiteral("夺宝助手");
        QVERIFY(TestSupport::readLog().startsWith(QStringLiteral("夺宝助手(").toLocal8Bit()));
    }

    void appendsAcrossMessages()
    {
        QFile seed(QStringLiteral("log.txt"));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("old line\r\n");
        seed.close();
        qDebug() << "new";
        QVERIFY(TestSupport::readLog().startsWith("old line\r\nnew("));
    }

    void fourThreadsNeverInterleave()
    {
        const int perThread = 200;
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([t] {
                const QString payload = QString(QLatin1Char('a' + t)).repeated(300);
                for (int i = 0; i < perThread; ++i)
                    qDebug().noquote() << QStringLiteral("T%1-%2-").arg(t).arg(i) + payload;
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        const QList<QByteArray> lines = TestSupport::readLog().split('\n');
        QCOMPARE(lines.size(), 4 * perThread + 1);
        static const QRegularExpression whole(
            QStringLiteral("^T(\\d)-\\d+-([a-d])\\2{299}\\(\\d\\d:\\d\\d:\\d\\d\\)\r$"));
        for (int i = 0; i < lines.size() - 1; ++i) {
            const QRegularExpressionMatch m = whole.match(QString::fromLatin1(lines.at(i)));
            QVERIFY2(m.hasMatch(), lines.at(i).left(80).constData());
            QCOMPARE(m.captured(2).at(0).toLatin1() - 'a', m.captured(1).toInt());
        }
    }

    void secretsMaskedInFile()
    {
        LogMask::registerSecret(QStringLiteral("Canary-Secret-91"));
        qDebug().noquote() << "mobile=13800138000&pwd=Canary-Secret-91";
        const QByteArray log = TestSupport::readLog();
        QVERIFY(!log.contains("Canary-Secret-91"));
        QVERIFY(log.contains("mobile=13800138000"));
        LogMask::clearSecrets();
    }
};

QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
