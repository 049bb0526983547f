// Purchase and win records against a loopback platform: the pages and windows
// asked for, tokens and fresh times, row limits, the "全部" window chain and
// replies that cannot be used.
#include "RecordFixtures.h"
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformSession.h"
#include "accounts/PlatformType.h"
#include "records/RecordQuery.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace RecordFixtures;

namespace {

const int kUid = 90001;

QJsonArray neteaseRecords(int count)
{
    QJsonArray all;
    for (int i = 0; i < count; ++i)
        all.append(neteaseRecord(100 + i % 3, QStringLiteral("商品%1").arg(i % 3), 300000 + i, 2));
    return all;
}

QJsonArray yygRecords(int count)
{
    QJsonArray all;
    for (int i = 0; i < count; ++i)
        all.append(yygRecord(20000 + i % 4, QStringLiteral("云购%1").arg(i % 4), 500 + i, 3));
    return all;
}

} // namespace

class TestRecordQuery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void neteasePages_data();
    void neteasePages();
    void neteaseWithoutTokenSendsEmptyToken();
    void yygWindow_data();
    void yygWindow();
    void yygAllWinsChain_data();
    void yygAllWinsChain();
    void noSubAccountSendsNothing();
    void unusableReplies_data();
    void unusableReplies();
    void networkErrorReplacesManager();

private:
    std::unique_ptr<RecordQuery> query(RecordQuery::Kind kind, int type, bool withToken = true);

    std::unique_ptr<TestHttpServer> m_server;
    QSharedPointer<NetworkCookie> m_source;
};

void TestRecordQuery::init()
{
    TestSupport::cleanWorkingDirectory();
    m_server.reset(new TestHttpServer);
    const QString base = m_server->baseUrl();
    TestSupport::writeHostsIni({{HostRole::NeteaseWeb, base},
                                {HostRole::NeteaseMobileWeb, base},
                                {HostRole::YygMember, base},
                                {HostRole::YygMobileWeb, base}});
    m_source = QSharedPointer<NetworkCookie>::create();
}

std::unique_ptr<RecordQuery> TestRecordQuery::query(RecordQuery::Kind kind, int type,
                                                    bool withToken)
{
    if (withToken) {
        QNetworkCookie older("OTOKEN", "older-token-value");
        QNetworkCookie token("OTOKEN_DUOBAO", "session-token-4711");
        for (QNetworkCookie *cookie : {&older, &token}) {
            cookie->setDomain(QStringLiteral("127.0.0.1"));
            cookie->setPath(QStringLiteral("/"));
        }
        m_source->setCookies({older, token});
    }
    auto q = std::make_unique<RecordQuery>(kind);
    q->setType(type);
    q->setCookieSource(m_source);
    q->setUserID(kUid);
    return q;
}

void TestRecordQuery::neteasePages_data()
{
    QTest::addColumn<bool>("wins");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rows");
    QTest::newRow("purchases 10") << false << 10 << 1 << 10;
    QTest::newRow("purchases 20") << false << 20 << 2 << 20;
    QTest::newRow("purchases 30") << false << 30 << 3 << 30;
    QTest::newRow("wins 20") << true << 20 << 2 << 20;
    QTest::newRow("wins 30") << true << 30 << 3 << 30;
}

void TestRecordQuery::neteasePages()
{
    QFETCH(bool, wins);
    QFETCH(int, count);
    QFETCH(int, pages);
    QFETCH(int, rows);
    const QJsonArray all = neteaseRecords(45);
    // Every page answers fifteen records, so only the row limit stops the table.
    auto answer = [all](const RecordedRequest &request) {
        const int page = queryValue(request, QStringLiteral("pageNum")).toInt();
        QJsonArray part;
        for (int i = (page - 1) * 10; i < qMin(all.size(), page * 10 + 5); ++i)
            part.append(all.at(i));
        return ScriptedReply::json(neteaseList(part));
    };
    m_server->route("GET", "/user/duobaoRecord/get.do", answer);
    m_server->route("GET", "/user/win/get.do", answer);
    auto q =
        query(wins ? RecordQuery::Kind::Wins : RecordQuery::Kind::Purchases, PlatformType::Netease);
    QSignalSpy added(q.get(), &RecordQuery::rowAdded);
    QVERIFY(q->start(count));
    QVERIFY(m_server->waitForRequests(pages));
    QTRY_COMPARE(q->rows().size(), rows);
    QVERIFY(!m_server->waitForRequests(pages + 1, 200));

    QList<int> pageNums;
    for (const RecordedRequest &request : m_server->requests()) {
        QCOMPARE(request.path(),
                 wins ? QByteArray("/user/win/get.do") : QByteArray("/user/duobaoRecord/get.do"));
        pageNums << queryValue(request, QStringLiteral("pageNum")).toInt();
        QCOMPARE(queryValue(request, QStringLiteral("pageSize")), QStringLiteral("10"));
        QCOMPARE(queryValue(request, QStringLiteral("totalCnt")), QStringLiteral("0"));
        QCOMPARE(queryValue(request, QStringLiteral("cid")), QString::number(kUid));
        // The last cookie whose name begins with OTOKEN.
        QCOMPARE(queryValue(request, QStringLiteral("token")),
                 QStringLiteral("session-token-4711"));
        const qint64 t = queryValue(request, QStringLiteral("t")).toLongLong();
        QVERIFY(t >= 1460000000 && t < 1460000000 + 9999999);
        QCOMPARE(request.header("User-Agent"), kDesktopAgent);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        if (wins) {
            QVERIFY(!request.query().contains("status="));
            QVERIFY(request.header("Referer").isEmpty());
        } else {
            QCOMPARE(queryValue(request, QStringLiteral("status")), QStringLiteral("9"));
            QCOMPARE(queryValue(request, QStringLiteral("region")), QStringLiteral("4"));
            QCOMPARE(request.header("Referer"),
                     m_server->baseUrl().toUtf8() + "/user/duobaoRecord/get.do");
            QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(m_server->port()));
        }
    }
    std::sort(pageNums.begin(), pageNums.end());
    QList<int> expected;
    for (int p = 1; p <= pages; ++p)
        expected << p;
    QCOMPARE(pageNums, expected);
    // gid, period, gname, num|total, luckyCode, calcTime|winTime
    const QStringList first = q->rows().first();
    QCOMPARE(first.mid(0, 4), (QStringList{QStringLiteral("100"), QStringLiteral("300000"),
                                           QStringLiteral("商品0"), QStringLiteral("2")}));
    QCOMPARE(first.at(5),
             wins ? QStringLiteral("2026-12-02 11:00:00") : QStringLiteral("2026-12-01 10:00:00"));
}

void TestRecordQuery::neteaseWithoutTokenSendsEmptyToken()
{
    m_server->route("GET", "/user/duobaoRecord/get.do", ScriptedReply::json(neteaseList({})));
    auto q = query(RecordQuery::Kind::Purchases, PlatformType::Netease, false);
    QVERIFY(q->start(10));
    QVERIFY(m_server->waitForRequests(1));
    const RecordedRequest request = m_server->requests().first();
    QVERIFY(request.query().contains("&token=&t="));
}

void TestRecordQuery::yygWindow_data()
{
    QTest::addColumn<bool>("wins");
    QTest::addColumn<int>("count");
    QTest::newRow("purchases 5") << false << 5;
    QTest::newRow("purchases 20") << false << 20;
    QTest::newRow("wins 5") << true << 5;
    QTest::newRow("wins 10") << true << 10;
}

void TestRecordQuery::yygWindow()
{
    QFETCH(bool, wins);
    QFETCH(int, count);
    const QJsonArray all = yygRecords(30);
    // A platform that answers more than asked: the table still stops at the count.
    m_server->route("GET", "/JPData", [all, wins](const RecordedRequest &request) {
        const QString callback = queryValue(request, QStringLiteral("fun"));
        return ScriptedReply::ok(wins ? yygWins(callback, all) : yygPurchases(callback, all));
    });
    auto q =
        query(wins ? RecordQuery::Kind::Wins : RecordQuery::Kind::Purchases, PlatformType::Yyg);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(q->start(count));
    QTRY_COMPARE(q->rows().size(), count);
    QVERIFY(!m_server->waitForRequests(2, 200));
    const RecordedRequest request = m_server->requests().first();
    QCOMPARE(queryValue(request, QStringLiteral("action")),
             wins ? QStringLiteral("getMemberCenterUserWinList")
                  : QStringLiteral("getMemberCenterBuyMessage"));
    QCOMPARE(queryValue(request, QStringLiteral("FIdx")), QStringLiteral("1"));
    QCOMPARE(queryValue(request, QStringLiteral("EIdx")), QString::number(count));
    QCOMPARE(queryValue(request, QStringLiteral("region")), QStringLiteral("1m"));
    const qint64 now = queryValue(request, QStringLiteral("_")).toLongLong();
    QVERIFY(now >= before && now <= QDateTime::currentSecsSinceEpoch());
    QCOMPARE(queryValue(request, QStringLiteral("fun")), QStringLiteral("jsonp%1").arg(now - 9));
    QCOMPARE(request.headerNames().mid(0, 5),
             (QList<QByteArray>{"Referer", "Host", "User-Agent", "Pragma", "Cache-Control"}));
    QCOMPARE(request.header("Referer"),
             m_server->baseUrl().toUtf8() + (wins ? "/member/orderlist.do" : "/UserBuyList.do"));
    QCOMPARE(request.header("User-Agent"), kYygAgent);
    if (wins) {
        QCOMPARE(queryValue(request, QStringLiteral("orderState")), QStringLiteral("0"));
        QCOMPARE(queryValue(request, QStringLiteral("OrderType")), QStringLiteral("-1"));
        QCOMPARE(q->rows().first(),
                 (QStringList{QStringLiteral("20000"), QStringLiteral("500"),
                              QStringLiteral("云购0"), QStringLiteral("3"),
                              QStringLiteral("5000.00"), QStringLiteral("2026-12-03 12:00:00")}));
    } else {
        QCOMPARE(queryValue(request, QStringLiteral("state")), QStringLiteral("-1"));
        QCOMPARE(
            q->rows().first(),
            (QStringList{QStringLiteral("20000"), QStringLiteral("500"), QStringLiteral("云购0"),
                         QStringLiteral("3"), QStringLiteral("someone"), QStringLiteral("5000.00"),
                         QStringLiteral("2026-12-03 12:00:00")}));
    }
}

void TestRecordQuery::yygAllWinsChain_data()
{
    QTest::addColumn<int>("wins");
    QTest::addColumn<QList<int>>("firsts"); // FIdx of every window asked, in order
    QTest::newRow("none") << 0 << QList<int>{1};
    QTest::newRow("one window") << 7 << QList<int>{1, 21};
    QTest::newRow("exactly two windows") << 40 << QList<int>{1, 21, 41};
    QTest::newRow("three windows") << 45 << QList<int>{1, 21, 41, 61};
}

void TestRecordQuery::yygAllWinsChain()
{
    QFETCH(int, wins);
    QFETCH(QList<int>, firsts);
    const QJsonArray all = yygRecords(wins);
    m_server->route("GET", "/JPData", [all](const RecordedRequest &request) {
        return ScriptedReply::ok(
            yygWins(queryValue(request, QStringLiteral("fun")), window(all, request)));
    });
    auto q = query(RecordQuery::Kind::Wins, PlatformType::Yyg);
    QVERIFY(q->start(0)); // "全部"
    QVERIFY(m_server->waitForRequests(firsts.size()));
    QTRY_COMPARE(q->rows().size(), wins);
    QVERIFY(!m_server->waitForRequests(firsts.size() + 1, 300));
    QList<int> asked;
    for (const RecordedRequest &request : m_server->requests()) {
        const int first = queryValue(request, QStringLiteral("FIdx")).toInt();
        asked << first;
        // Windows tile: each covers the twenty records after the last one.
        QCOMPARE(queryValue(request, QStringLiteral("EIdx")).toInt(), first + 19);
    }
    QCOMPARE(asked, firsts);
    // Every win once.
    QSet<QString> periods;
    for (const QStringList &row : q->rows())
        periods.insert(row.at(1));
    QCOMPARE(periods.size(), wins);
}

void TestRecordQuery::noSubAccountSendsNothing()
{
    for (int type : {PlatformType::Netease, PlatformType::Yyg}) {
        for (auto kind : {RecordQuery::Kind::Purchases, RecordQuery::Kind::Wins}) {
            auto q = query(kind, type);
            q->setUserID(0);
            QSignalSpy notices(q.get(), &RecordQuery::notice);
            QVERIFY(!q->start(10));
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().first().toString(),
                     QStringLiteral("此功能必须添加小号才能使用"));
        }
    }
    QVERIFY(!m_server->waitForRequests(1, 200));
}

void TestRecordQuery::unusableReplies_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("firstRow"); // empty: no rows
    QTest::newRow("netease not json")
        << PlatformType::Netease << QByteArray("<html>") << QStringList();
    QTest::newRow("netease no result")
        << PlatformType::Netease << QByteArray("{\"code\":0}") << QStringList();
    QTest::newRow("netease list not array")
        << PlatformType::Netease << QByteArray("{\"result\":{\"list\":{}}}") << QStringList();
    QTest::newRow("netease result not object")
        << PlatformType::Netease << QByteArray("{\"result\":[1]}") << QStringList();
    QTest::newRow("netease missing members")
        << PlatformType::Netease << QByteArray("{\"result\":{\"list\":[{}]}}")
        << QStringList{"0", "0", "", "0", "", ""};
    QTest::newRow("netease wrong types")
        << PlatformType::Netease
        << QByteArray("{\"result\":{\"list\":[{\"luckyCode\":5,\"period\":\"x\",\"num\":[],"
                      "\"goods\":{\"gname\":7,\"gid\":\"12\"},\"calcTime\":{}}]}}")
        << QStringList{"12", "0", "", "0", "", ""};
    QTest::newRow("yyg no parentheses")
        << PlatformType::Yyg << QByteArray("{\"str\":{}}") << QStringList();
    QTest::newRow("yyg no str") << PlatformType::Yyg << QByteArray("jsonp1({\"code\":0})")
                                << QStringList();
    QTest::newRow("yyg items not array")
        << PlatformType::Yyg << QByteArray("jsonp1({\"str\":{\"listItems\":3}})") << QStringList();
    QTest::newRow("yyg missing and numbers")
        << PlatformType::Yyg
        << QByteArray("jsonp1({\"str\":{\"listItems\":[{\"goodsID\":20001,\"buyNum\":4,"
                      "\"goodsName\":null}]}})")
        << QStringList{"20001", "", "", "4", "", "", ""};
}

void TestRecordQuery::unusableReplies()
{
    QFETCH(int, type);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, firstRow);
    m_server->setFallback([body](const RecordedRequest &) { return ScriptedReply::ok(body); });
    auto q = query(RecordQuery::Kind::Purchases, type);
    QSignalSpy replies(q->session(), &PlatformSession::finished);
    QVERIFY(q->start(10));
    QTRY_COMPARE(replies.size(), 1);
    QCOMPARE(q->rows().size(), firstRow.isEmpty() ? 0 : 1);
    QCOMPARE(q->rows().value(0), firstRow);
}

void TestRecordQuery::networkErrorReplacesManager()
{
    m_server->route("GET", "/JPData", ScriptedReply::withStatus(503));
    auto q = query(RecordQuery::Kind::Wins, PlatformType::Yyg);
    const QNetworkAccessManager *before = q->session()->manager();
    QVERIFY(q->start(0));
    QTRY_VERIFY(q->session()->manager() != before);
    // A "全部" chain ends at a failed window.
    QVERIFY(!m_server->waitForRequests(2, 300));
    QVERIFY(q->rows().isEmpty());
}

QTEST_MAIN(TestRecordQuery)
#include "tst_recordquery.moc"
