/*
 * Checks how login and list requests are built and how the vendor's replies are read, using
 * literal byte strings and no network. Request bodies are compared whole, so field order and the
 * bytes that go into the digest are fixed. The reply tests are mostly table driven: a slot ending
 * in _data fills the rows, and Qt Test runs the slot of the same name once per row. The slots
 * share no state, so each can run alone.
 */
#include "signin/VendorProtocol.h"

#include <QtTest>

class TestVendorProtocol : public QObject
{
    Q_OBJECT

private slots:
    void loginBodyDigestsUntrimmedPassword()
    {
        // The password has a space at each end and an ampersand, so trimming or percent-encoding
        // it before hashing would change the digest and fail the comparison.
        const QByteArray body =
            VendorProtocol::loginBody(QStringLiteral("13800138000"), QStringLiteral(" abc&def "));
        QCOMPARE(body, QByteArray("mobile=13800138000&pwd=") +
                           QCryptographicHash::hash(" abc&def ", QCryptographicHash::Md5).toHex());
        // Non-ASCII text tells the encodings apart: the digest is taken over the UTF-8 bytes and
        // written as lowercase hex.
        QCOMPARE(VendorProtocol::passwordDigest(QStringLiteral("密码")),
                 QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("密码").toUtf8(),
                                                              QCryptographicHash::Md5)
                                         .toHex()));
    }

    void listBody()
    {
        QCOMPARE(VendorProtocol::listBody(QStringLiteral("T1")), QByteArray("token=T1&type=0"));
    }

    void readList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("handsOver");
        QTest::addColumn<int>("entries");
        // The second entry carries nothing but a type and still counts, so missing fields do not
        // drop an entry.
        QTest::newRow("two") << QByteArray(
                                    "{\"status\":0,\"list\":[{\"account\":\"a\",\"pwd\":\"p\","
                                    "\"type\":1,\"uid\":\"12\",\"nickname\":\"n\","
                                    "\"avatar\":\"v\",\"userweb\":7},{\"type\":2}]}")
                             << true << 2;
        // Status 1 still hands over, with an empty list, when info is "none" or "none found". Case
        // matters: "None" below does not hand over.
        QTest::newRow("none") << QByteArray("{\"status\":1,\"info\":\"none\"}") << true << 0;
        QTest::newRow("none with more")
            << QByteArray("{\"status\":1,\"info\":\"none found\"}") << true << 0;
        QTest::newRow("other info")
            << QByteArray("{\"status\":1,\"info\":\"token expired\"}") << false << 0;
        QTest::newRow("None upper") << QByteArray("{\"status\":1,\"info\":\"None\"}") << false << 0;
        QTest::newRow("not json") << QByteArray("<html>") << false << 0;
    }
    void readList()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, handsOver);
        QFETCH(int, entries);
        const VendorProtocol::ListReply reply = VendorProtocol::readList(body);
        QCOMPARE(reply.handsOver(), handsOver);
        QCOMPARE(reply.entries.size(), entries);
    }

    void listEntryConversion()
    {
        const auto reply = VendorProtocol::readList(
            "{\"status\":0,\"list\":[{\"account\":\"a\",\"pwd\":\"p\",\"type\":1,\"uid\":\"12\","
            "\"nickname\":\"n\",\"avatar\":\"v\",\"userweb\":7},{\"uid\":\"x9\"}]}");
        const auto &e = reply.entries.at(0);
        QCOMPARE(e.account, QStringLiteral("a"));
        QCOMPARE(e.pwd, QStringLiteral("p"));
        QCOMPARE(e.type, 1);
        // The uid arrives as the string "12", while type and userweb arrive as JSON numbers; each
        // ends up as an int.
        QCOMPARE(e.uid, 12);
        QCOMPARE(e.nickname, QStringLiteral("n"));
        QCOMPARE(e.avatar, QStringLiteral("v"));
        QCOMPARE(e.userWeb, 7);
        // "x9" is not a number and becomes 0, and the absent account reads as an empty string.
        QCOMPARE(reply.entries.at(1).uid, 0);
        QCOMPARE(reply.entries.at(1).account, QString());
    }

    void thirdCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("token");
        QTest::newRow("waiting") << QByteArray("{\"status\":1}") << true << 1 << QString();
        // An object wrapped in an array reads the same as the bare object above.
        QTest::newRow("bracketed") << QByteArray("[{\"status\":1}]") << true << 1 << QString();
        // Without a parsed reply the status is -1, which no row with a real status uses.
        QTest::newRow("empty") << QByteArray() << false << -1 << QString();
        // tokenjson is a string holding JSON of its own, so it needs a second parse. Outer status
        // 2 with inner status 0 yields "TK".
        QTest::newRow("done")
            << QByteArray(
                   "{\"status\":2,\"tokenjson\":\"{\\\"status\\\":0,\\\"token\\\":\\\"TK\\\","
                   "\\\"nickname\\\":\\\"N\\\",\\\"qq\\\":\\\"1\\\"}\"}")
            << true << 2 << QStringLiteral("TK");
        // Broken inner text does not undo the outer result: the reply stays parsed with status 2
        // and the token is empty.
        QTest::newRow("done bad tokenjson")
            << QByteArray("{\"status\":2,\"tokenjson\":\"{oops\"}") << true << 2 << QString();
        // Inner status 1 withholds the token even though "TK" is present.
        QTest::newRow("done refused")
            << QByteArray(
                   "{\"status\":2,\"tokenjson\":\"{\\\"status\\\":1,\\\"token\\\":\\\"TK\\\"}\"}")
            << true << 2 << QString();
    }
    void thirdCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(int, status);
        QFETCH(QString, token);
        const auto reply = VendorProtocol::readThirdCheck(body);
        QCOMPARE(reply.parsed, parsed);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.token, token);
        // tokenOk must agree with the token in each row, so it needs no column of its own.
        QCOMPARE(reply.tokenOk, !token.isEmpty());
    }

    void maskedForLogHidesListPasswords()
    {
        const QString masked = VendorProtocol::maskedForLog(
            "{\"status\":0,\"token\":\"SECRETTOKEN\",\"list\":[{\"account\":\"a\","
            "\"pwd\":\"PlatformPw1\"}]}");
        QVERIFY(!masked.contains(QLatin1String("SECRETTOKEN")));
        QVERIFY(!masked.contains(QLatin1String("PlatformPw1")));
        // The account must survive masking, so blanking the entire reply would not pass.
        QVERIFY(masked.contains(QLatin1String("\"account\":\"a\"")));
    }
};

QTEST_GUILESS_MAIN(TestVendorProtocol)
#include "tst_vendorprotocol.moc"
