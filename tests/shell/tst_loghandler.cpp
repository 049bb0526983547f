/*
 * Sends messages through Qt's logging calls, or straight into the handler, and then reads log.txt
 * back from the working directory to check every byte that matters. Before each test init() clears
 * the old logs and installs the handler; after it cleanup() puts the rotation threshold back,
 * since that setting is shared by the whole process. Single-message tests compare the file with
 * one expected line. Threaded and rotation tests give each line a writer number and a sequence
 * number, so lost, torn or reordered lines show up when the files are split again.
 */
#include "shell/core/LogHandler.h"
#include "shell/core/LogMask.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Gives an empty array when the file can't be opened, so a missing log looks the same as an empty
// one; callers notice it through their size or content checks.
QByteArray readFile(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Standard output goes to /dev/null while it lives: the handler copies every line
// there, and megabytes of it would bury a failure's output.
class SilentStdout
{
public:
    SilentStdout()
    {
        // Flushed first, so that text already buffered still reaches the real output and not
        // /dev/null.
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        // If /dev/null can't be opened, output simply stays visible; the destructor's restore
        // works either way.
        if (std::FILE *null = std::fopen("/dev/null", "w")) {
            ::dup2(::fileno(null), STDOUT_FILENO);
            // Closing the stream is harmless here: dup2 has given STDOUT_FILENO its own reference
            // to /dev/null.
            std::fclose(null);
        }
    }
    ~SilentStdout()
    {
        // The flush must come before the descriptor is put back, or lines still in the buffer
        // would spill onto the real output.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }

private:
    // Duplicate of the real standard output, owned by this object until the destructor restores
    // and closes it.
    int m_saved = -1;
};

} // namespace

class TestLogHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestSupport::cleanWorkingDirectory();
        // A rotated file left by an earlier test would otherwise be taken for this test's own
        // rotation.
        QFile::remove(QStringLiteral("log.1.txt"));
        LogHandler::install();
    }

    // Runs after a failed test too, so the small limit set by rotationWhileSeveralWrite() can't
    // reach the next test.
    void cleanup() { LogHandler::setRotationBytes(LogHandler::kDefaultRotationBytes); }

    void lineFormat()
    {
        qDebug().noquote() << "LoginWindow::~LoginWindow()";
        const QByteArray log = TestSupport::readLog();
        // Without the multiline option ^ and $ bind to the whole file, so this also proves that
        // nothing else was written: one message, the time in brackets, then CR LF.
        static const QRegularExpression line(
            QStringLiteral("^LoginWindow::~LoginWindow\\(\\)\\(\\d\\d:\\d\\d:\\d\\d\\)\r\n$"));
        QVERIFY2(line.match(QString::fromUtf8(log)).hasMatch(), log.constData());
    }

    void timeIsCurrent()
    {
        // The clock is read on both sides of the call because a second may tick over in between.
        // With 12:00:00 before and 12:00:01 after, either stamp is right.
        const QString before = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        const QString text = LogHandler::lineText(QStringLiteral("x"));
        const QString after = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        QVERIFY(text == QStringLiteral("x(") + before + QLatin1Char(')') ||
                text == QStringLiteral("x(") + after + QLatin1Char(')'));
    }

    // Only a warning whose text starts with lower-case "libpng" is dropped. The rows change one
    // condition at a time: the message type, the position of the word and its case.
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
        // Called directly, not through qDebug(), so that each row can choose its message type.
        LogHandler::handleMessage(QtMsgType(type), QMessageLogContext(), text);
        QCOMPARE(TestSupport::readLog().contains(text.toUtf8()), written);
    }

    // Messages logged within the same second each get their own line and stamp. Splitting at LF
    // leaves the CR on the line, which is why the first one must end in ")\r".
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

    // The seed is written after init() has installed the handler, so the message has to land
    // behind text the handler didn't write itself.
    void appendsAcrossMessages()
    {
        QFile seed(QStringLiteral("log.txt"));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("old line\r\n");
        seed.close();
        qDebug() << "new";
        QVERIFY(TestSupport::readLog().startsWith("old line\r\nnew("));
    }

    // Each line must reach the file as one unit even when four threads log at once. The 300-letter
    // payload makes a torn or mixed line easy to detect.
    void fourThreadsNeverInterleave()
    {
        const int perThread = 200;
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value because the loop goes on changing it while the thread runs.
            // perThread needs no capture, being a constant with a literal value.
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
        // 800 lines plus the empty rest after the last LF make 801 pieces.
        QCOMPARE(lines.size(), 4 * perThread + 1);
        // Group 2 takes the first payload letter and \2{299} demands 299 more of the same, so one
        // foreign or missing letter breaks the match.
        static const QRegularExpression whole(
            QStringLiteral("^T(\\d)-\\d+-([a-d])\\2{299}\\(\\d\\d:\\d\\d:\\d\\d\\)\r$"));
        for (int i = 0; i < lines.size() - 1; ++i) {
            const QRegularExpressionMatch m = whole.match(QString::fromLatin1(lines.at(i)));
            QVERIFY2(m.hasMatch(), lines.at(i).left(80).constData());
            // Ties the payload to its prefix: thread 2 writes 'c', and 'c' - 'a' is 2. A prefix
            // from one thread joined to another's payload fails here.
            QCOMPARE(m.captured(2).at(0).toLatin1() - 'a', m.captured(1).toInt());
        }
    }

    // A message can carry a server's text; none of it may end the line or start one
    // that looks like the program's own.
    void controlCharactersCannotForgeLines_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        const QString forged = QStringLiteral("登录成功(12:00:00)");
        // Written raw, this message would put a second, complete-looking line with its own time
        // stamp into the log.
        QTest::newRow("CR LF") << QStringLiteral("push:ok\r\n") + forged
                               << QStringLiteral("push:ok\\r\\n") + forged;
        QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("a\\nb");
        QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        // The length is passed because the string would otherwise end at the NUL, leaving just
        // "a".
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << QStringLiteral("a\\x00b");
        QTest::newRow("escape") << QStringLiteral("a\x1b[2Kb") << QStringLiteral("a\\x1b[2Kb");
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << QStringLiteral("a\\x7f");
        QTest::newRow("NEL") << QString::fromUtf16(u"a\u0085b") << QStringLiteral("a\\x85b");
        QTest::newRow("line separator")
            << QString::fromUtf16(u"a\u2028b") << QStringLiteral("a\\u2028b");
        QTest::newRow("paragraph separator")
            << QString::fromUtf16(u"a\u2029b") << QStringLiteral("a\\u2029b");
        // The message holds a real backslash followed by an n, not a line feed. It passes
        // unchanged, so backslashes aren't doubled.
        QTest::newRow("plain text stays")
            << QStringLiteral("夺宝 a\\nb") << QStringLiteral("夺宝 a\\nb");
    }
    void controlCharactersCannotForgeLines()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        qDebug().noquote() << message;
        const QByteArray log = TestSupport::readLog();
        // One message may leave exactly one LF and one CR, those of its own line end.
        QCOMPARE(log.count('\n'), 1);
        QCOMPARE(log.count('\r'), 1);
        QVERIFY(log.endsWith(")\r\n"));
        // Just the last stamp is stripped. In the "CR LF" row group 1 still includes the forged
        // "(12:00:00)", because the handler's own stamp follows it.
        static const QRegularExpression line(QStringLiteral("^(.*)\\(\\d\\d:\\d\\d:\\d\\d\\)\r\n$"),
                                             QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = line.match(QString::fromLocal8Bit(log));
        QVERIFY2(m.hasMatch(), log.constData());
        QCOMPARE(m.captured(1), written);
    }

    // The masker sees the message before its controls are escaped, so a secret that
    // ends at a line break is still found.
    void maskedBeforeEscaping()
    {
        // No secret is registered here, so the value is found by its field name pwd alone and has
        // to end at the CR. The escaped break and "next" must survive behind it.
        qDebug().noquote() << "mobile=13800138000&pwd=Canary-Secret-77\r\nnext";
        const QByteArray log = TestSupport::readLog();
        QVERIFY2(!log.contains("Canary-Secret-77"), log.constData());
        QVERIFY(log.contains("\\r\\nnext("));
    }

    // Past 10 MB log.txt becomes log.1.txt, replacing the older one, and the next line
    // begins a new log.txt in the same format.
    void rotatesPastTenMegabytes()
    {
        // Also confirms that the default threshold is in force, which the loop below relies on.
        QCOMPARE(LogHandler::rotationBytes(), qint64(10 * 1024 * 1024));
        QFile older(QStringLiteral("log.1.txt"));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("the oldest line\r\n");
        older.close();

        const QString filler = QString(QLatin1Char('x')).repeated(1000);
        qint64 written = 0;
        int count = 0;
        {
            // The block ends before the checks begin, so their failure messages reach the real
            // output.
            SilentStdout silent;
            while (written < LogHandler::kDefaultRotationBytes) {
                const QString message = QStringLiteral("L%1-").arg(count++) + filler;
                qDebug().noquote() << message;
                // Mirrors the file's size: lineText() gives the message with its stamp, and CR LF
                // adds 2. For "L0-" and the filler that is 1003 + 10 + 2 = 1015 bytes.
                written += LogHandler::lineText(message).size() + 2;
            }
        }
        // Every line so far fits the first file; it has passed 10 MB now, but is
        // rotated only before the next line.
        QCOMPARE(readFile(QStringLiteral("log.1.txt")), QByteArray("the oldest line\r\n"));
        QCOMPARE(QFile(QStringLiteral("log.txt")).size(), written);

        LogMask::registerSecret(QStringLiteral("Canary-Secret-55"));
        qDebug().noquote() << "after rotation pwd=Canary-Secret-55";
        // Cleared ahead of the checks, because a failing one returns from the method at once and
        // would leave the secret registered.
        LogMask::clearSecrets();

        const QByteArray rotated = readFile(QStringLiteral("log.1.txt"));
        QCOMPARE(rotated.size(), written);
        // First line, line count and last line together show that the whole old log moved, with
        // nothing cut off at either end.
        QVERIFY(rotated.startsWith("L0-"));
        QVERIFY(!rotated.contains("the oldest line"));
        const QList<QByteArray> rotatedLines = rotated.split('\n');
        QCOMPARE(rotatedLines.size(), count + 1);
        QVERIFY(rotatedLines.at(count - 1).startsWith(
            QStringLiteral("L%1-").arg(count - 1).toLatin1()));
        const QByteArray fresh = TestSupport::readLog();
        static const QRegularExpression line(
            QStringLiteral("^after rotation pwd=\\*+\\(\\d\\d:\\d\\d:\\d\\d\\)\r\n$"));
        QVERIFY2(line.match(QString::fromLatin1(fresh)).hasMatch(), fresh.constData());
    }

    // Four writers log through many rotations: each file holds whole lines only,
    // log.1.txt is the part just before log.txt, and together they are an unbroken
    // run of every writer's latest lines.
    void rotationWhileSeveralWrite()
    {
        const qint64 limit = 64 * 1024;
        // With 64 KB per file, 10000 lines of roughly 220 bytes, about 2.2 MB in all, pass through
        // more than thirty rotations.
        LogHandler::setRotationBytes(limit);
        const int writers = 4;
        const int perWriter = 2500;
        QList<QThread *> threads;
        {
            SilentStdout silent;
            for (int t = 0; t < writers; ++t) {
                threads << QThread::create([t] {
                    const QString payload = QString(QLatin1Char('a' + t)).repeated(200);
                    for (int i = 0; i < perWriter; ++i)
                        qDebug().noquote() << QStringLiteral("T%1-%2-").arg(t).arg(i) + payload;
                });
                threads.last()->start();
            }
            // The threads are joined while output is still silenced; otherwise late lines would
            // appear after the real output returns.
            for (QThread *thread : threads) {
                QVERIFY(thread->wait(120000));
                delete thread;
            }
        }
        const QByteArray rotated = readFile(QStringLiteral("log.1.txt"));
        const QByteArray current = TestSupport::readLog();
        // Upper bound for one line. The longest prefix, "T3-2499-", has 8 characters; with 200
        // letters, the 10-character stamp and CR LF that makes 220, so 232 leaves some room.
        const int longest = 220 + 12;
        // A file is rotated once it has reached the limit, so it may exceed it by less than one
        // line. The current file has no lower bound, as it may have just been started.
        QVERIFY2(rotated.size() >= limit && rotated.size() < limit + longest,
                 QByteArray::number(rotated.size()).constData());
        QVERIFY2(current.size() < limit + longest, QByteArray::number(current.size()).constData());
        QVERIFY(rotated.endsWith("\r\n"));
        QVERIFY(current.endsWith("\r\n"));

        static const QRegularExpression whole(
            QStringLiteral("^T(\\d)-(\\d+)-([a-d])\\3{199}\\(\\d\\d:\\d\\d:\\d\\d\\)\r$"));
        // The number expected next from each writer; -1 means none of its lines has been seen yet.
        // A writer's first line may carry any number, because its earlier ones went with files
        // already replaced.
        QVector<int> next(writers, -1);
        // The older file goes first, so the joined list runs in the order of writing. removeLast()
        // drops the empty piece after each file's final LF.
        QList<QByteArray> lines = rotated.split('\n');
        lines.removeLast();
        QList<QByteArray> currentLines = current.split('\n');
        currentLines.removeLast();
        lines += currentLines;
        QVERIFY(lines.size() > limit / longest);
        for (const QByteArray &text : lines) {
            const QRegularExpressionMatch m = whole.match(QString::fromLatin1(text));
            QVERIFY2(m.hasMatch(), text.left(80).constData());
            const int writer = m.captured(1).toInt();
            QCOMPARE(m.captured(3).at(0).toLatin1() - 'a', writer);
            const int number = m.captured(2).toInt();
            if (next[writer] >= 0)
                QCOMPARE(number, next[writer]);
            next[writer] = number + 1;
        }
        // The very last line is the last writer's last.
        const QRegularExpressionMatch last = whole.match(QString::fromLatin1(lines.last()));
        QCOMPARE(last.captured(2).toInt(), perWriter - 1);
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

// Runs on a QCoreApplication, so no display is needed. The .moc include is required because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
