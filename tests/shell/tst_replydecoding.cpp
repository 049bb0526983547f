/*
 * Feeds fixed texts to the Reply functions and compares what they extract, with no network or
 * files involved. The tests go from raw text to values: first unwrapping JSONP, then parsing it,
 * then scraping pages by pattern, and last reading single fields with their defaults. Failure is
 * reported in two ways that callers must keep apart: parsers set a bool, while scrapers and field
 * readers fall back to an empty string or 0. The final test checks how a body is shortened and
 * masked for the log.
 */
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"

#include <QtTest>

// The scraping and JSONP rules follow QRegExp's minimal exact matching, which
// keeps the capture of the shortest match from position 0 even when the exact
// match fails. These cases pin that behaviour.
class TestReplyDecoding : public QObject
{
    Q_OBJECT

private slots:
    // The payload is what stands between the first opening parenthesis and the nearest closing
    // one; text behind that, such as a newline, is dropped.
    void jsonpPayload_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("payload");
        QTest::newRow("plain") << QStringLiteral("jsonp123({\"state\":0,\"num\":0})")
                               << QStringLiteral("{\"state\":0,\"num\":0}");
        QTest::newRow("trailing newline")
            << QStringLiteral("jsonp123({\"a\":1})\n") << QStringLiteral("{\"a\":1}");
        // No match gives an empty string. QString compares null and empty as equal, so these rows
        // don't tell the two apart.
        QTest::newRow("no parens") << QStringLiteral("no parens here") << QString();
        // The match ends at the first ")", even inside a JSON string: cb({"m":"(x)"}) gives
        // {"m":"(x and loses the rest.
        QTest::newRow("paren inside string")
            << QStringLiteral("cb({\"m\":\"(x)\"})") << QStringLiteral("{\"m\":\"(x");
        QTest::newRow("empty") << QString() << QString();
    }
    void jsonpPayload()
    {
        QFETCH(QString, text);
        QFETCH(QString, payload);
        QCOMPARE(Reply::jsonpPayload(text), payload);
    }

    // Where ok is false the state column is 0, which is the default integer() returns for a field
    // that isn't there.
    void parseJsonp_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("state");
        QTest::newRow("valid") << QByteArray("jsonp1({\"state\":1,\"num\":-2})") << true << 1;
        QTest::newRow("newline") << QByteArray("jQuery1({\"state\":2})\r\n") << true << 2;
        // Valid JSON by itself is refused, because without parentheses there is no payload to
        // parse.
        QTest::newRow("no parenthesis") << QByteArray("{\"state\":1}") << false << 0;
        // The payload is cut at the first ")" as in jsonpPayload_data(), and {"m":"(x is no longer
        // JSON.
        QTest::newRow("cut inside string") << QByteArray("cb({\"m\":\"(x)\"})") << false << 0;
        QTest::newRow("chinese") << QByteArray("cb({\"state\":3,\"n\":\"夺宝\"})") << true << 3;
    }
    void parseJsonp()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, state);
        bool parsed = false;
        const QJsonObject object = Reply::parseJsonp(body, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(Reply::integer(object, QStringLiteral("state")), state);
    }

    void scrape_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("capture");
        // The shortest match takes the first colon after state and stops at the first brace, so
        // the capture is 1,"num":-2. The final ")" makes the exact match fail, yet the capture is
        // kept.
        QTest::newRow("state tail")
            << QStringLiteral(".*state.*:(.*)\\}")
            << QStringLiteral("jsonp1({\"state\":1,\"num\":-2})") << QStringLiteral("1,\"num\":-2");
        // With no closing brace there is no match from position 0 at all, so nothing is captured.
        QTest::newRow("state no brace")
            << QStringLiteral(".*state.*:(.*)\\}")
            << QStringLiteral("jsonp1({\"state\":1,\"num\":-2)") << QString();
        // The minimal capture stops at the first comma after the number; a greedy one would run on
        // to the last comma in the page.
        QTest::newRow("period") << QStringLiteral(".+period\\s:\\s(.+),")
                                << QStringLiteral("<html>... period : 123, gname : ...</html>")
                                << QStringLiteral("123");
        // In QRegExp a dot also matches a newline, so .+ can cross the lines before the word. An
        // engine without that rule would find nothing here.
        QTest::newRow("dot matches newline")
            << QStringLiteral(".+period\\s:\\s(.+),")
            << QStringLiteral("<html>\n<script>\nvar x = {period : 4567, gname : 'a'}</script>")
            << QStringLiteral("4567");
    }
    void scrape()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QString, capture);
        QCOMPARE(Reply::scrapeExact(text, pattern), capture);
    }

    void scrapeSearchFindsFirst()
    {
        // Two candidates on one line show both rules: the first hit wins, and the capture ends at
        // the nearest quote. A greedy capture would run from 11 through to 22.
        const QString page = QStringLiteral("<a cid=\"11\"></a><a cid=\"22\"></a>");
        QCOMPARE(Reply::scrapeSearch(page, QStringLiteral("cid=\"(.+)\"")), QStringLiteral("11"));
        QCOMPARE(Reply::scrapeSearch(page, QStringLiteral("uid=\"(.+)\"")), QString());
    }

    // Here the pattern has to cover the whole text. Each .+ needs at least one character, so the
    // words alone, with nothing on either side, don't match.
    void greedyWholeMatch_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("success page")
            << QStringLiteral(".+参与成功.+") << QStringLiteral("<p>恭喜参与成功！</p>") << true;
        QTest::newRow("bare words")
            << QStringLiteral(".+参与成功.+") << QStringLiteral("参与成功") << false;
    }
    void greedyWholeMatch()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(Reply::matchesWhole(text, pattern), matches);
    }

    void greedyTitle()
    {
        // Uses QRegExp directly with its default greedy matching, unlike the minimal scrapers
        // above. The page has a single closing title tag, so the greedy group still ends at the
        // right place.
        QRegExp rx(QStringLiteral(".+<title>(.+)</title>.+"));
        const QString page =
            QStringLiteral("<html><head><title>跳转提示</title></head><body>x</body></html>");
        QVERIFY(rx.exactMatch(page));
        QCOMPARE(rx.cap(1), QStringLiteral("跳转提示"));
    }

    void jsonDefaults()
    {
        bool ok = false;
        // Covers the conversions: a numeric string reads as an integer ("12" gives 12), a number
        // reads as text (7 gives "7"), and whatever can't be converted gives 0 or an empty string.
        // A 0 therefore doesn't prove that the field was present.
        const QJsonObject o = Reply::parseObject(
            "{\"n\":5,\"s\":\"12\",\"bad\":\"x1\",\"t\":\"abc\",\"f\":7,\"arr\":[]}", &ok);
        QVERIFY(ok);
        QCOMPARE(Reply::integer(o, QStringLiteral("n")), 5);
        QCOMPARE(Reply::integer(o, QStringLiteral("s")), 12);
        QCOMPARE(Reply::integer(o, QStringLiteral("bad")), 0);
        QCOMPARE(Reply::integer(o, QStringLiteral("missing")), 0);
        QCOMPARE(Reply::string(o, QStringLiteral("t")), QStringLiteral("abc"));
        QCOMPARE(Reply::string(o, QStringLiteral("f")), QStringLiteral("7"));
        QCOMPARE(Reply::string(o, QStringLiteral("missing")), QString());
        QCOMPARE(Reply::string(o, QStringLiteral("arr")), QString());

        // A number no integer holds reads as none; as text it is still the number.
        const QJsonObject huge =
            Reply::parseObject("{\"big\":1e300,\"neg\":-1e19,\"edge\":9007199254740992}", &ok);
        QVERIFY(ok);
        QCOMPARE(Reply::integer64(huge, QStringLiteral("big")), qint64(0));
        QCOMPARE(Reply::integer64(huge, QStringLiteral("neg")), qint64(0));
        QCOMPARE(Reply::integer64(huge, QStringLiteral("edge")), qint64(9007199254740992LL));
        QCOMPARE(Reply::string(huge, QStringLiteral("big")), QStringLiteral("1e+300"));
        QCOMPARE(Reply::string(huge, QStringLiteral("edge")), QStringLiteral("9007199254740992"));

        // ok is still true from the call before, so the parser has to write false itself.
        Reply::parseObject("not json", &ok);
        QVERIFY(!ok);
        // This is valid JSON, but its top level is an array and not an object, which counts as a
        // failure too.
        Reply::parseObject("[1,2]", &ok);
        QVERIFY(!ok);
        Reply::parseObject(QByteArray(), &ok);
        QVERIFY(!ok);
    }

    // An endless or huge body leaves a few KB of itself in the log, whole secrets never.
    void logKeepsAFewKilobytes()
    {
        const QString secret = QStringLiteral("SECRET-AT-THE-EDGE-7781");
        LogMask::registerSecret(secret);
        // Puts the secret across the cut: its first ten characters, SECRET-AT-, fall inside the
        // logged part. Cutting before masking would leave that piece behind, and it would no
        // longer match the registered value.
        QByteArray body(Reply::kLoggedChars - 10, 'x');
        body += secret.toUtf8() + QByteArray(8 * 1024 * 1024, 'y');
        const QString logged = Reply::forLog(body);
        // The 40 extra characters leave room for the closing note about the length, which a
        // shortened body gets.
        QVERIFY(logged.size() < Reply::kLoggedChars + 40);
        QVERIFY(logged.endsWith(QStringLiteral(" characters)")));
        // Looks for the first eight characters and not the whole secret, since a cut could leave
        // just a part of it.
        QVERIFY(!logged.contains(secret.left(8)));
        // A body below the limit comes back unchanged, without the note.
        QCOMPARE(Reply::forLog(QByteArray("short")), QStringLiteral("short"));
        LogMask::clearSecrets();
    }
};

QTEST_GUILESS_MAIN(TestReplyDecoding)
#include "tst_replydecoding.moc"
