/*
 * Checks that secrets are stored as text with an "sb1:" prefix which opens only with the key that
 * made it, and that a refusal shows as an empty string. The tests share one key file on disk: init
 * removes it before each of them, and the first call of protect makes a new one. A test that needs
 * a key therefore calls protect before unprotect.
 */
#include "shell/core/SecretProtection.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

class TestSecretProtection : public QObject
{
    Q_OBJECT

private slots:
    void init() { QFile::remove(SecretProtection::keyFilePath()); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("ascii") << QStringLiteral("demo123456");
        // The outer spaces must survive too: nothing may trim the secret on its way.
        QTest::newRow("symbols") << QStringLiteral(" a&b=c+d#e ");
        QTest::newRow("chinese") << QStringLiteral("密码很长很长");
    }
    void roundTrip()
    {
        QFETCH(QString, secret);
        const QString stored = SecretProtection::protect(secret);
        QVERIFY(stored.startsWith(QLatin1String("sb1:")));
        QVERIFY(!stored.contains(secret));
        QCOMPARE(SecretProtection::unprotect(stored), secret);
        // A fresh nonce every time: the same secret never stores the same way twice.
        QVERIFY(SecretProtection::protect(secret) != stored);
    }

    void keyFileIsPrivate()
    {
        SecretProtection::protect(QStringLiteral("x"));
        struct stat st
        {
        };
        // stat returns 0 on success. The mask 0777 drops the file type bits, so that only the
        // permissions are compared.
        QCOMPARE(::stat(QFile::encodeName(SecretProtection::keyFilePath()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void clearValueIsTakenAsIs()
    {
        // Text without the prefix comes back unchanged, so a value kept in clear can still be
        // read.
        QCOMPARE(SecretProtection::unprotect(QStringLiteral("plainpass")),
                 QStringLiteral("plainpass"));
        QCOMPARE(SecretProtection::unprotect(QString()), QString());
    }

    void anotherKeyDoesNotOpen()
    {
        const QString stored = SecretProtection::protect(QStringLiteral("secret-1"));
        // With the file gone the next protect makes a different key, and the value stored before
        // must give an empty string, not garbled text.
        QVERIFY(QFile::remove(SecretProtection::keyFilePath()));
        SecretProtection::protect(QStringLiteral("makes a new key"));
        QCOMPARE(SecretProtection::unprotect(stored), QString());
    }

    void damagedValueDoesNotOpen_data()
    {
        QTest::addColumn<QString>("stored");
        // The rows keep the right prefix, so they are not taken for clear text and it is the
        // payload that gets refused.
        QTest::newRow("truncated") << QStringLiteral("sb1:AAAA");
        QTest::newRow("bad base64") << QStringLiteral("sb1:!!!!not base64!!!!");
        QTest::newRow("empty payload") << QStringLiteral("sb1:");
    }
    void damagedValueDoesNotOpen()
    {
        QFETCH(QString, stored);
        SecretProtection::protect(QStringLiteral("x")); // make sure a key exists
        QCOMPARE(SecretProtection::unprotect(stored), QString());
    }

    void flippedByteDoesNotOpen()
    {
        const QString stored = SecretProtection::protect(QStringLiteral("secret-2"));
        // mid(4) drops the prefix. Flipping the lowest bit of the last byte keeps the length and
        // the base64 valid, so only a check of the content itself can notice the change.
        QByteArray raw = QByteArray::fromBase64(stored.mid(4).toLatin1());
        raw[raw.size() - 1] = char(raw.at(raw.size() - 1) ^ 1);
        QCOMPARE(SecretProtection::unprotect(QStringLiteral("sb1:") +
                                             QString::fromLatin1(raw.toBase64())),
                 QString());
    }

    void readableKeyFileIsRefused()
    {
        const QString stored = SecretProtection::protect(QStringLiteral("secret-3"));
        const QByteArray path = QFile::encodeName(SecretProtection::keyFilePath());
        // Mode 0644 lets group and others read the key. Both directions must then refuse, and
        // protect must not fall back to storing the secret in clear.
        QVERIFY(::chmod(path.constData(), 0644) == 0);
        QCOMPARE(SecretProtection::unprotect(stored), QString());
        QCOMPARE(SecretProtection::protect(QStringLiteral("y")), QString());
        // With the mode restored the old value opens again, which shows that the refusals left the
        // key in place and did not replace it.
        QVERIFY(::chmod(path.constData(), 0600) == 0);
        QCOMPARE(SecretProtection::unprotect(stored), QStringLiteral("secret-3"));
    }
};

QTEST_GUILESS_MAIN(TestSecretProtection)
#include "tst_secretprotection.moc"
