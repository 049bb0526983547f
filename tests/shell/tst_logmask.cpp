/*
 * Checks that secrets are replaced with *** in log text, both where a field's name gives them away
 * and where the value itself was registered beforehand. The tests call LogMask::mask() directly on
 * short strings, except the canary test, which sends messages through the installed log handler
 * and then searches the written log. Registered secrets are reached through static calls rather
 * than an object, so they could carry over from one test to the next; init() clears them first.
 */
#include "shell/core/HttpConventions.h"
#include "shell/core/LogHandler.h"
#include "shell/core/LogMask.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QtTest>

class TestLogMask : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row, so a value registered
    // by one test cannot mask text in another.
    void init() { LogMask::clearSecrets(); }

    // No secret is registered for these rows, so whatever is masked is recognised from the text
    // alone. The "kept" rows guard the other side: ordinary log lines must come through unchanged.
    void fieldsByName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("form") << QStringLiteral("mobile=138&pwd=abcdef0123")
                              << QStringLiteral("mobile=138&pwd=***");
        QTest::newRow("query token") << QStringLiteral("http://h/?act=listacc&token=T0K3N&type=0")
                                     << QStringLiteral("http://h/?act=listacc&token=***&type=0");
        // The value holds an escaped quote, abc\"def. Masking has to run on to the real closing
        // quote, or def would stay in the log.
        QTest::newRow("json string")
            << QStringLiteral("{\"status\":0,\"token\":\"abc\\\"def\",\"nickname\":\"n\"}")
            << QStringLiteral("{\"status\":0,\"token\":\"***\",\"nickname\":\"n\"}");
        // A bare number is replaced by a quoted "***", which leaves the line valid JSON.
        QTest::newRow("json number") << QStringLiteral("{\"pwd\": 123456, \"type\":1}")
                                     << QStringLiteral("{\"pwd\": \"***\", \"type\":1}");
        QTest::newRow("cookie header") << QStringLiteral("Cookie: OTOKEN_1=abc; NTES_SESS=def")
                                       << QStringLiteral("Cookie: OTOKEN_1=***; NTES_SESS=***");
        QTest::newRow("payToken in form") << QStringLiteral("orderId=9&payToken=zz99&coin=1")
                                          << QStringLiteral("orderId=9&payToken=***&coin=1");
        // "Cookie" followed by :: is not a header. The trailing a=b would turn into a=*** if it
        // were taken for one.
        QTest::newRow("class name with Cookie kept")
            << QStringLiteral("NetworkCookie::~NetworkCookie() a=b parent:x")
            << QStringLiteral("NetworkCookie::~NetworkCookie() a=b parent:x");
        QTest::newRow("plain text kept") << QStringLiteral("BetWidget::~BetWidget()")
                                         << QStringLiteral("BetWidget::~BetWidget()");
        QTest::newRow("passwordless key kept")
            << QStringLiteral("type=1&account=abc") << QStringLiteral("type=1&account=abc");
    }
    void fieldsByName()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(LogMask::mask(text), masked);
    }

    void registeredValueInEveryEncoding()
    {
        const QString secret = QStringLiteral("Can&ary =+#密码");
        LogMask::registerSecret(secret);
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Md5).toHex());
        // toHex() gives lower-case digits, so the upper-case digest needs an entry of its own.
        const QStringList forms = {secret, Http::encodeTyped(secret), md5, md5.toUpper()};
        for (const QString &form : forms) {
            const QString masked =
                LogMask::mask(QStringLiteral("x:") + form + QStringLiteral(":y"));
            QVERIFY2(!masked.contains(form), qPrintable(masked));
            // Comparing the whole string also shows that the neighbouring text survives and that
            // the secret becomes a single ***, even though it contains &, = and a space.
            QCOMPARE(masked, QStringLiteral("x:***:y"));
        }
    }

    // The same secrets registered again (a tracker's token on every tick, a cookie store set
    // to the values it holds) leave the matcher as it is; a new one is masked at once.
    void matcherCompiledOnlyWhenTheSecretsChange()
    {
        // Only the address matters here: it identifies whose secrets are set, replaced or
        // forgotten.
        const int owner = 0;
        LogMask::registerSecret(QStringLiteral("token-aa11bb22"));
        LogMask::setOwnedSecrets(&owner, {QStringLiteral("session-cc33dd44")});
        QCOMPARE(LogMask::mask(QStringLiteral("a token-aa11bb22 session-cc33dd44")),
                 QStringLiteral("a *** ***"));
        // Read after the first mask(), so the build needed for the two initial secrets is already
        // counted.
        const int builds = LogMask::matcherBuilds();
        for (int tick = 0; tick < 3; ++tick) {
            LogMask::registerSecret(QStringLiteral("token-aa11bb22"));
            LogMask::setOwnedSecrets(&owner, {QStringLiteral("session-cc33dd44")});
            QCOMPARE(LogMask::mask(QStringLiteral("b token-aa11bb22")), QStringLiteral("b ***"));
        }
        QCOMPARE(LogMask::matcherBuilds(), builds);

        // Setting an owner's secrets replaces its earlier list, so session-cc33dd44 is readable
        // again below while session-ee55ff66 is masked.
        LogMask::setOwnedSecrets(&owner, {QStringLiteral("session-ee55ff66")});
        QCOMPARE(LogMask::mask(QStringLiteral("c session-ee55ff66 session-cc33dd44")),
                 QStringLiteral("c *** session-cc33dd44"));
        QCOMPARE(LogMask::matcherBuilds(), builds + 1);
        LogMask::forgetSecrets(&owner);
        QCOMPARE(LogMask::mask(QStringLiteral("d session-ee55ff66")),
                 QStringLiteral("d session-ee55ff66"));
    }

    // A whole login-shaped exchange logged with a unique canary: the canary
    // appears nowhere in log.txt, neither plain nor percent-encoded nor as MD5.
    void canaryNeverReachesLogFile()
    {
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
        const QString canary = QStringLiteral("Cx9&q=+#Z 密");
        const QByteArray md5 =
            QCryptographicHash::hash(canary.toUtf8(), QCryptographicHash::Md5).toHex();
        const QString token = QStringLiteral("tok-7f3a9c1e55");
        // Both values must be registered before the first message is logged, since the free text
        // line further down has no field name to mask them by.
        LogMask::registerSecret(canary);
        LogMask::registerSecret(token);

        const QString body = Http::Form()
                                 .typed(QStringLiteral("mobile"), QStringLiteral("13800138000"))
                                 .composed(QStringLiteral("pwd"), QString::fromLatin1(md5))
                                 .toString();
        qDebug().noquote() << "login body:" << body;
        qDebug().noquote() << "passport body:"
                           << Http::Form()
                                  .typed(QStringLiteral("username"), QStringLiteral("u@163.com"))
                                  .typed(QStringLiteral("password"), canary)
                                  .toString();
        // Without noquote(), QDebug would escape the quotes inside the JSON, and the logged text
        // would no longer have the shape of a real reply.
        qDebug().noquote() << "reply:"
                           << QStringLiteral("{\"status\":0,\"token\":\"%1\"}").arg(token);
        qDebug().noquote() << "list:" << QStringLiteral("token=%1&type=0").arg(token);
        qDebug().noquote() << "cookie:"
                           << QStringLiteral("Set-Cookie: OTOKEN=%1; path=/").arg(token);
        qDebug().noquote() << "free text" << canary << token;

        const QByteArray log = TestSupport::readLog();
        // Proves that the messages reached the log; with an empty one, every search below would
        // pass.
        QVERIFY(log.contains("login body:"));
        for (const QByteArray &needle :
             {canary.toUtf8(), canary.toLocal8Bit(), canary.toUtf8().toPercentEncoding(), md5,
              md5.toUpper(), token.toUtf8()}) {
            QVERIFY2(!log.contains(needle), needle.constData());
        }
    }

    void secretNames()
    {
        // Case does not matter, and a suffix after OTOKEN_ still counts as secret.
        for (const char *name :
             {"pwd", "PWD", "passwd", "password", "token", "payToken", "OTOKEN", "OTOKEN_abc"})
            QVERIFY2(LogMask::isSecretName(QString::fromLatin1(name)), name);
        // Containing "token" is not enough: tokens_count stays readable.
        for (const char *name : {"account", "nickname", "mobile", "type", "tokens_count"})
            QVERIFY2(!LogMask::isSecretName(QString::fromLatin1(name)), name);
    }
};

QTEST_GUILESS_MAIN(TestLogMask)
#include "tst_logmask.moc"
