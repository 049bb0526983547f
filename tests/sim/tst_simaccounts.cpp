// The vendor account service of Mirasim, driven over HTTP as the client drives it.
#include "SimInstance.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

// Runs one simulator process and drives its account service with HTTP form posts, checking the
// JSON status and fields that come back. Qt Test runs the slots in declaration order, and they
// share the process, its store and the token fetched at start-up. A slot must therefore leave what
// later ones count on: exactly six accounts for the demo user and a token that still works. Codes
// sent by SMS are read back through the admin address, since the vendor replies are not searched
// for them. Simulated time stands still unless a slot moves it.
class TestSimAccounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void listAccounts();
    void listByType_data();
    void listByType();
    void listNeedsValidToken_data();
    void listNeedsValidToken();
    void addAndDeleteAccount();
    void addRefusesBadInput_data();
    void addRefusesBadInput();
    void registerWithSmsCode();
    void smsLimitFollowsTheSimulatedClock();
    void wrongCodesBurnTheCode();
    void salePrices();
    void unknownActionsAndMethods_data();
    void unknownActionsAndMethods();
    void passwordReset(); // last: it changes the demo password

private:
    // Address of one service action. The action goes in the query even for a POST; the fields
    // travel in the body.
    QString act(const char *name) const { return m_api + QStringLiteral("/?act=") + name; }
    QString smsCodeFor(const QString &mobile);

    SimInstance m_sim;
    QString m_api;
    // Demo user's login token, used by the slots that need a signed-in user. It stops working once
    // passwordReset has changed the password.
    QString m_token;
};

// If a check fails here, Qt Test runs none of the other slots, so they can rely on m_api and
// m_token being set.
void TestSimAccounts::initTestCase()
{
    // The fixed seed is passed without a speed, so the default 0 applies and simulated time stays
    // still until advanceClock is called.
    QVERIFY2(m_sim.start(11), qPrintable(m_sim.error()));
    m_api = m_sim.role(QStringLiteral("VendorUserApi_60080"));
    // A loopback address shows that the role resolved to the local process and not to a vendor
    // host.
    QVERIFY(m_api.startsWith(QLatin1String("http://127.0.0.1:")));
    // Both vendor roles must resolve to the same address, so what the slots check through m_api
    // holds for the NetEase role as well.
    QCOMPARE(m_sim.role(QStringLiteral("VendorNeteaseApi_60080")), m_api);
    m_token = loginToken(m_api, QString::fromLatin1(demoMobile), QString::fromLatin1(demoPassword));
    QVERIFY(!m_token.isEmpty());
    QVERIFY(m_sim.waitForOutput("demo vendor user: mobile 13800138000, password demo123456"));
}

// The failing rows differ from the good form in one respect where possible: the digest of a text
// with another last digit, a mobile with another last digit, or one cut to ten digits. The
// upper-case row shows that the digest is compared without regard to case.
void TestSimAccounts::login_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QByteArray good = md5Hex(demoPassword);
    QTest::newRow("demo user") << "mobile=13800138000&pwd=" + good << 0;
    QTest::newRow("digest in upper case") << "mobile=13800138000&pwd=" + good.toUpper() << 0;
    QTest::newRow("wrong password") << "mobile=13800138000&pwd=" + md5Hex("demo123457") << 1;
    QTest::newRow("password sent in clear") << QByteArray("mobile=13800138000&pwd=demo123456") << 1;
    QTest::newRow("unknown mobile") << "mobile=13800138001&pwd=" + good << 1;
    QTest::newRow("short mobile") << "mobile=1380013800&pwd=" + good << 1;
    QTest::newRow("no fields") << QByteArray() << 1;
}

void TestSimAccounts::login()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const QJsonObject reply = postJson(act("login"), body);
    // The default -9 is neither 0 nor 1, so a missing or non-numeric status fails the comparison
    // in the success rows and the refusal rows alike.
    QCOMPARE(reply.value("status").toInt(-9), status);
    QVERIFY(!reply.value("info").toString().isEmpty());
    if (status == 0) {
        // A token is 64 lower-case hex digits; listNeedsValidToken_data builds its made-up tokens
        // in the same shape.
        QVERIFY(
            QRegularExpression("^[0-9a-f]{64}$").match(reply.value("token").toString()).hasMatch());
        QCOMPARE(reply.value("nickname").toString(), QStringLiteral("演示用户"));
        QVERIFY(reply.contains("qq"));
    } else {
        // Refusals share one text, so the reply does not reveal whether the mobile or the password
        // was wrong.
        QVERIFY(!reply.contains("token"));
        QCOMPARE(reply.value("info").toString(), QStringLiteral("用户名或密码错误"));
    }
}

// Checks the list twice: first the fields the client receives, then the same demo accounts in the
// admin view, which also shows purchases, wins and the picture code flag.
void TestSimAccounts::listAccounts()
{
    // type=0 asks for both platforms together; 1 and 2 narrow the list, as listByType checks.
    const QJsonObject reply = postJson(act("listacc"), "token=" + m_token.toUtf8() + "&type=0");
    QCOMPARE(reply.value("status").toInt(-9), 0);
    const QJsonArray list = reply.value("list").toArray();
    QCOMPARE(list.size(), 6);
    int netease = 0, yyg = 0;
    for (const QJsonValue &v : list) {
        const QJsonObject e = v.toObject();
        QVERIFY(e.value("account").isString() && !e.value("account").toString().isEmpty());
        QVERIFY(e.value("pwd").isString() && e.value("pwd").toString().size() >= 6);
        QVERIFY(e.value("type").isDouble());
        QVERIFY(e.value("uid").isString());
        // The uid travels as text while userweb is a number. toLongLong gives 0 for text that is
        // no number, so this one check covers both the format and the sign.
        QVERIFY(e.value("uid").toString().toLongLong() > 0);
        QVERIFY(!e.value("nickname").toString().isEmpty());
        QVERIFY(e.value("avatar").toString().startsWith("http://127.0.0.1:"));
        QVERIFY(e.value("userweb").isDouble() && e.value("userweb").toDouble() > 0);
        (e.value("type").toInt() == 1 ? netease : yyg) += 1;
    }
    QCOMPARE(netease, 3);
    QCOMPARE(yyg, 3);
    // One NetEase account has to answer the picture code (admin view of the platform).
    const QJsonArray accounts =
        getJson(m_sim.admin() + "/admin/accounts").value("accounts").toArray();
    int challenged = 0;
    for (const QJsonValue &v : accounts) {
        const QJsonObject a = v.toObject();
        // Every account in the admin view needs some purchases and wins; the account name is the
        // failure message, so a bad one can be found.
        QVERIFY2(a.value("purchases").toInt() > 0, qPrintable(a.value("account").toString()));
        QVERIFY2(a.value("wins").toInt() > 0, qPrintable(a.value("account").toString()));
        if (a.value("needsChallenge").toBool()) {
            ++challenged;
            QCOMPARE(a.value("platform").toInt(), 1);
        }
    }
    // Exactly one, not at least one: the remaining accounts must be free of the picture code.
    QCOMPARE(challenged, 1);
}

void TestSimAccounts::listByType_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("NetEase") << 1;
    QTest::newRow("Yyg") << 2;
}

void TestSimAccounts::listByType()
{
    QFETCH(int, type);
    const QJsonObject reply =
        postJson(act("listacc"), "token=" + m_token.toUtf8() + "&type=" + QByteArray::number(type));
    QCOMPARE(reply.value("status").toInt(-9), 0);
    const QJsonArray list = reply.value("list").toArray();
    // Three per platform adds up to the six that type=0 returns. With the type check in the loop,
    // it shows that the filter neither drops nor mixes entries.
    QCOMPARE(list.size(), 3);
    for (const QJsonValue &v : list)
        QCOMPARE(v.toObject().value("type").toInt(), type);
}

// The made-up tokens have the length and alphabet of a real one, so shape alone does not give them
// away. The last row adds an encoded zero byte after 64 well-formed characters.
void TestSimAccounts::listNeedsValidToken_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no token") << QByteArray("type=0");
    QTest::newRow("made-up token") << QByteArray("token=") + QByteArray(64, 'a') + "&type=0";
    QTest::newRow("token with junk") << "token=" + QByteArray(64, 'b') + "%00&type=0";
}

void TestSimAccounts::listNeedsValidToken()
{
    QFETCH(QByteArray, body);
    const QJsonObject reply = postJson(act("listacc"), body);
    // Here the default is 0, so a missing status fails the check. Any non-zero value passes,
    // because the exact code is not fixed for a bad token.
    QVERIFY(reply.value("status").toInt(0) != 0);
    QVERIFY(!reply.contains("list"));
    // The client opens an empty main window for "none"; a bad token must not look like that.
    QVERIFY(!reply.value("info").toString().startsWith("none"));
}

// Takes one account through its whole life: add, read back, look for its password in the store
// files, add again, delete, delete again. It has to end with the account removed, because the next
// slot expects six.
void TestSimAccounts::addAndDeleteAccount()
{
    // Holds the characters a form treats specially: & and = separate fields, + can be read as a
    // space. Unencoded, the field would end after "p". The Chinese characters show that UTF-8
    // survives the round trip too.
    const QString password = QStringLiteral("p&s=w+rd#中文 1");
    // The body is kept in a variable because the duplicate check below sends exactly the same form
    // again.
    const QByteArray add = "account=" + percent("new_one@mira163.test") +
                           "&type=1&token=" + m_token.toUtf8() + "&pwd=" + percent(password) +
                           "&avatar=" + percent("http://127.0.0.1:1/a.png") +
                           "&nickname=" + percent("新小号") + "&uid=" + percent("123456789") +
                           "&userweb=" + percent("123456789");
    QJsonObject reply = postJson(act("addaccount"), add);
    QCOMPARE(reply.value("status").toInt(-9), 0);
    QVERIFY(!reply.value("info").toString().isEmpty());

    reply = postJson(act("listacc"), "token=" + m_token.toUtf8() + "&type=0");
    // Stays empty when the account is not in the list; the password comparison then fails, so no
    // separate check for "not found" is needed.
    QJsonObject added;
    for (const QJsonValue &v : reply.value("list").toArray())
        if (v.toObject().value("account").toString() == QLatin1String("new_one@mira163.test"))
            added = v.toObject();
    QCOMPARE(added.value("pwd").toString(), password);
    QCOMPARE(added.value("nickname").toString(), QStringLiteral("新小号"));
    QCOMPARE(added.value("uid").toString(), QStringLiteral("123456789"));
    // userweb is sent as text in the form but comes back as a JSON number, while uid comes back as
    // text.
    QCOMPARE(added.value("userweb").toDouble(), 123456789.0);
    QCOMPARE(added.value("type").toInt(), 1);

    // The platform password is kept sealed, not in clear, in the store.
    QFile db(m_sim.dataDir() + "/mirasim.db");
    // With write-ahead logging, SQLite can keep fresh changes in the -wal file before they reach
    // the main one, so both are searched. The -wal file may be absent, which is why failing to
    // open it is no error.
    QFile wal(m_sim.dataDir() + "/mirasim.db-wal");
    QVERIFY(db.open(QIODevice::ReadOnly));
    QByteArray stored = db.readAll();
    if (wal.open(QIODevice::ReadOnly))
        stored += wal.readAll();
    QVERIFY(!stored.contains(password.toUtf8()));

    // The same account on the same platform is refused the second time.
    reply = postJson(act("addaccount"), add);
    QCOMPARE(reply.value("status").toInt(-9), 1);

    const QByteArray del =
        "account=" + percent("new_one@mira163.test") + "&type=1&token=" + m_token.toUtf8();
    // The first delete succeeds and the repeat reports 1, so a delete that finds nothing is not
    // counted as a success.
    QCOMPARE(postJson(act("delaccount"), del).value("status").toInt(-9), 0);
    QCOMPARE(postJson(act("delaccount"), del).value("status").toInt(-9), 1);
    reply = postJson(act("listacc"), "token=" + m_token.toUtf8() + "&type=0");
    QCOMPARE(reply.value("list").toArray().size(), 6);
}

// The token is missing from these bodies on purpose; the slot appends a valid one, so a refusal
// comes from the fields.
void TestSimAccounts::addRefusesBadInput_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<int>("status");
    QTest::newRow("no account") << QByteArray("type=1&pwd=x") << 1;
    QTest::newRow("platform 3") << QByteArray("account=a&type=3&pwd=x") << 1;
    QTest::newRow("platform text") << QByteArray("account=a&type=one&pwd=x") << 1;
    // The bytes FF and FE cannot occur in UTF-8, so this nickname has no valid decoding.
    QTest::newRow("nickname not UTF-8")
        << QByteArray("account=a&type=1&pwd=x&nickname=%FF%FE") << 1;
    QTest::newRow("account too long") << "account=" + QByteArray(500, 'a') + "&type=1&pwd=x" << 1;
    QTest::newRow("userweb not a number") << QByteArray("account=a&type=1&pwd=x&userweb=abc") << 1;
}

void TestSimAccounts::addRefusesBadInput()
{
    QFETCH(QByteArray, fields);
    QFETCH(int, status);
    const QJsonObject reply = postJson(act("addaccount"), fields + "&token=" + m_token.toUtf8());
    QCOMPARE(reply.value("status").toInt(-9), status);
    QVERIFY(!reply.value("info").toString().isEmpty());
    // The status alone would not show an account that was stored in spite of the refusal, so the
    // list is counted again after each row.
    QCOMPARE(postJson(act("listacc"), "token=" + m_token.toUtf8() + "&type=0")
                 .value("list")
                 .toArray()
                 .size(),
             6);
}

// Returns the newest code sent to a mobile, or an empty string if there is none. The admin list
// puts the newest first, as the sentMs check in smsLimitFollowsTheSimulatedClock confirms. The
// code stays text, so leading zeros are kept.
QString TestSimAccounts::smsCodeFor(const QString &mobile)
{
    const QJsonArray codes =
        getJson(m_sim.admin() + "/admin/sms?mobile=" + mobile).value("codes").toArray();
    return codes.isEmpty() ? QString() : codes.first().toObject().value("code").toString();
}

void TestSimAccounts::smsLimitFollowsTheSimulatedClock()
{
    // Simulated time is stopped (speed 0): only the admin clock lets the next code go.
    const QByteArray mobile = "13900000077";
    QCOMPARE(postJson(act("sendvcode"), "mobile=" + mobile + "&type=reg").value("status").toInt(-9),
             0);
    // 59 seconds after the first code the next is still refused.
    QVERIFY(m_sim.advanceClock(59));
    QCOMPARE(postJson(act("sendvcode"), "mobile=" + mobile + "&type=reg").value("status").toInt(-9),
             1);
    // Now 61 seconds have passed since the first code but only 2 since the refusal, so a refused
    // request does not start the wait again.
    QVERIFY(m_sim.advanceClock(2));
    QCOMPARE(postJson(act("sendvcode"), "mobile=" + mobile + "&type=reg").value("status").toInt(-9),
             0);
    const QJsonArray codes =
        m_sim.adminGet("/admin/sms?mobile=" + QString::fromLatin1(mobile)).value("codes").toArray();
    // Two, not three: the refused request left no code behind.
    QCOMPARE(codes.size(), 2);
    // Newest minus oldest is 59 + 2 seconds, exactly 61000 ms. The exact match depends on the
    // stopped clock.
    QCOMPARE(codes.at(0).toObject().value("sentMs").toDouble() -
                 codes.at(1).toObject().value("sentMs").toDouble(),
             61000.0);
}

// Follows a new user from the code to the first login. The code must show up in the admin view,
// the log file and the process output.
void TestSimAccounts::registerWithSmsCode()
{
    const QByteArray mobile = "13900000001";
    QJsonObject reply = postJson(act("sendvcode"), "mobile=" + mobile + "&type=reg");
    QCOMPARE(reply.value("status").toInt(-9), 0);
    QVERIFY(!reply.value("info").toString().isEmpty());
    // A second code within the minute is refused.
    reply = postJson(act("sendvcode"), "mobile=" + mobile + "&type=reg");
    QCOMPARE(reply.value("status").toInt(-9), 1);
    QVERIFY(!reply.value("info").toString().isEmpty());

    const QString code = smsCodeFor(QString::fromLatin1(mobile));
    QVERIFY(QRegularExpression("^\\d{4}$").match(code).hasMatch());
    QFile smsLog(m_sim.dataDir() + "/sms.log");
    QVERIFY(smsLog.open(QIODevice::ReadOnly));
    const QByteArray logged = smsLog.readAll();
    QVERIFY(logged.contains(mobile));
    QVERIFY(logged.contains(code.toLatin1()));
    QVERIFY(m_sim.waitForOutput(code.toLatin1()));

    // %1 marks the place of the code. arg() replaces the lowest-numbered marker, so escapes in the
    // encoded nickname that look like markers, such as %96, stay as they are.
    const QByteArray form = "mobile=" + mobile + "&pwd=" + md5Hex("newpass1") +
                            "&smsvcode=%1&qq=12345&nickname=" + percent("新用户");
    // Picks a code that is sure to be wrong: 0000, or 0001 in case the real one is 0000.
    const QString wrong = code == QLatin1String("0000") ? "0001" : "0000";
    reply = postJson(act("reg"), QString::fromUtf8(form).arg(wrong).toUtf8());
    QCOMPARE(reply.value("status").toInt(-9), 1);
    // The wrong attempt just before has not used up the code; wrongCodesBurnTheCode covers what
    // repeated ones do.
    reply = postJson(act("reg"), QString::fromUtf8(form).arg(code).toUtf8());
    QCOMPARE(reply.value("status").toInt(-9), 0);
    QVERIFY(!reply.value("info").toString().isEmpty());
    // The same form again is refused: the mobile has an account by now and its code has been used.
    reply = postJson(act("reg"), QString::fromUtf8(form).arg(code).toUtf8());
    QCOMPARE(reply.value("status").toInt(-9), 1);

    reply = postJson(act("login"), "mobile=" + mobile + "&pwd=" + md5Hex("newpass1"));
    QCOMPARE(reply.value("status").toInt(-9), 0);
    QCOMPARE(reply.value("nickname").toString(), QStringLiteral("新用户"));
    QCOMPARE(reply.value("qq").toString(), QStringLiteral("12345"));
    // A user without sub-accounts gets status 1 and "none".
    reply =
        postJson(act("listacc"), "token=" + reply.value("token").toString().toUtf8() + "&type=0");
    QCOMPARE(reply.value("status").toInt(-9), 1);
    QCOMPARE(reply.value("info").toString(), QStringLiteral("none"));
}

// Five wrong attempts make even the right code useless, which limits guessing among four-digit
// codes.
void TestSimAccounts::wrongCodesBurnTheCode()
{
    const QByteArray mobile = "13900000002";
    QCOMPARE(postJson(act("sendvcode"), "mobile=" + mobile + "&type=reg").value("status").toInt(-9),
             0);
    const QString code = smsCodeFor(QString::fromLatin1(mobile));
    const QString wrong = code == QLatin1String("1111") ? "2222" : "1111";
    const QByteArray form = "mobile=" + mobile + "&pwd=" + md5Hex("abcdef") + "&smsvcode=";
    for (int i = 0; i < 5; ++i)
        QCOMPARE(postJson(act("reg"), form + wrong.toLatin1()).value("status").toInt(-9), 1);
    // The code is correct this time and the clock has not moved since it was sent, so the earlier
    // attempts are what makes it fail.
    QCOMPARE(postJson(act("reg"), form + code.toLatin1()).value("status").toInt(-9), 1);
    // No user may have been created along the way, so the login is refused too.
    QCOMPARE(postJson(act("login"), "mobile=" + mobile + "&pwd=" + md5Hex("abcdef"))
                 .value("status")
                 .toInt(-9),
             1);
}

// One action does both jobs: without a price field it returns the table, with one it replaces it.
// Tables are kept per platform type.
void TestSimAccounts::salePrices()
{
    const QString rec = m_api + QStringLiteral("?act=rec");
    const QByteArray auth = "&token=" + m_token.toUtf8();
    QJsonObject reply = postJson(rec, "type=1" + auth);
    QCOMPARE(reply.value("status").toInt(-9), 0);
    // The table is JSON text inside the info field of a JSON reply, so it is decoded twice: by
    // postJson, then by jsonOf.
    QCOMPARE(jsonOf(reply.value("info").toString().toUtf8()), QJsonObject());

    reply = postJson(rec, "type=1" + auth + "&price={\"123\":5000,\"456\":7}");
    QCOMPARE(reply.value("status").toInt(-9), 0);
    QVERIFY(!reply.value("info").toString().isEmpty());
    reply = postJson(rec, "type=1" + auth);
    const QJsonObject table = jsonOf(reply.value("info").toString().toUtf8());
    QCOMPARE(table, (QJsonObject{{"123", 5000}, {"456", 7}}));
    // Per platform: the Yyg table is still empty.
    QCOMPARE(jsonOf(postJson(rec, "type=2" + auth).value("info").toString().toUtf8()),
             QJsonObject());

    // A bad table changes nothing.
    QCOMPARE(postJson(rec, "type=1" + auth + "&price={\"123\":").value("status").toInt(-9), 1);
    // Valid JSON is not enough: the table has to be an object, and its values numbers, as the next
    // check shows.
    QCOMPARE(postJson(rec, "type=1" + auth + "&price=[1,2]").value("status").toInt(-9), 1);
    QCOMPARE(postJson(rec, "type=1" + auth + "&price={\"1\":\"x\"}").value("status").toInt(-9), 1);
    // The store reads its form raw, as the vendor's does: a percent-encoded table is no JSON,
    // and "+" stays a plus.
    QCOMPARE(
        postJson(rec, "type=1" + auth + "&price=%7B%22123%22%3A1%7D").value("status").toInt(-9), 1);
    QCOMPARE(postJson(rec, "type=1" + auth + "&price=" + QUrl::toPercentEncoding("{\"9\":1}"))
                 .value("status")
                 .toInt(-9),
             1);
    // Read back after all the refused writes, to show that the earlier table is still whole.
    QCOMPARE(jsonOf(postJson(rec, "type=1" + auth).value("info").toString().toUtf8()), table);
    // If + became a space, the value would read "5e 3" and the JSON would be broken. Kept as a
    // plus it is 5000, so the table equals the one stored before.
    reply = postJson(rec, "type=1" + auth + "&price={\"123\":5e+3,\"456\":7}");
    QCOMPARE(reply.value("status").toInt(-9), 0);
    QCOMPARE(jsonOf(postJson(rec, "type=1" + auth).value("info").toString().toUtf8()), table);
    // Without a valid token nothing is read or written.
    reply = postJson(rec, "type=1&token=" + QByteArray(64, 'c'));
    // The demo user has a stored table for this type, so an empty one here shows that nothing
    // leaks without a valid token.
    QVERIFY(reply.value("status").toInt(0) != 0);
    QVERIFY(jsonOf(reply.value("info").toString().toUtf8()).isEmpty());
}

void TestSimAccounts::unknownActionsAndMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("httpStatus");
    QTest::newRow("unknown act") << "POST"
                                 << "?act=dropall" << 400;
    QTest::newRow("no act") << "POST"
                            << "" << 400;
    QTest::newRow("login by GET") << "GET"
                                  << "?act=login&mobile=13800138000" << 405;
}

void TestSimAccounts::unknownActionsAndMethods()
{
    QFETCH(QString, method);
    QFETCH(QString, query);
    QFETCH(int, httpStatus);
    // The row without an action leaves just the slash.
    const QString url = m_api + "/" + query;
    const HttpReply reply = method == "GET" ? httpGet(url) : httpPost(url, "x=1");
    QCOMPARE(reply.status, httpStatus);
    // Even with HTTP 400 or 405 the body is the usual JSON with a non-zero status and a text, so a
    // client can read errors in one way.
    const QJsonObject body = jsonOf(reply.body);
    QVERIFY(body.value("status").toInt(0) != 0);
    QVERIFY(!body.value("info").toString().isEmpty());
}

void TestSimAccounts::passwordReset()
{
    // The demo mobile is already registered, yet a code of type reg is sent to it and findpwd
    // accepts that code.
    QCOMPARE(postJson(act("sendvcode"), QByteArray("mobile=13800138000&type=reg"))
                 .value("status")
                 .toInt(-9),
             0);
    const QString code = smsCodeFor(QStringLiteral("13800138000"));
    QJsonObject reply = postJson(act("findpwd"), "mobile=13800138000&pwd=" + md5Hex("changed99") +
                                                     "&smsvcode=" + code.toLatin1());
    QCOMPARE(reply.value("status").toInt(-9), 0);
    QVERIFY(!reply.value("info").toString().isEmpty());
    // An empty token means that the login was refused; the old password has to fail and the new
    // one work.
    QVERIFY(loginToken(m_api, "13800138000", demoPassword).isEmpty());
    QVERIFY(!loginToken(m_api, "13800138000", "changed99").isEmpty());
    // Tokens of the old password are gone.
    QVERIFY(postJson(act("listacc"), "token=" + m_token.toUtf8() + "&type=0")
                .value("status")
                .toInt(0) != 0);
    // An unknown mobile cannot be reset.
    reply =
        postJson(act("findpwd"), "mobile=13900009999&pwd=" + md5Hex("x12345") + "&smsvcode=1234");
    QCOMPARE(reply.value("status").toInt(-9), 1);
}

// HTTP requests need an event loop but no display, so a main without GUI is enough.
QTEST_GUILESS_MAIN(TestSimAccounts)
#include "tst_simaccounts.moc"
