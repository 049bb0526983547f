// The goods search: the request each platform sends, its answer, and the
// per-platform history in "history.ini".
#include "accounts/PlatformType.h"
#include "shell/core/HostRoles.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "trend/GoodsSearch.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QtTest>

#include <memory>

using GoodsSearch::Goods;

Q_DECLARE_METATYPE(QVector<Goods>)

namespace GoodsSearch {

bool operator==(const Goods &a, const Goods &b)
{
    return a.id == b.id && a.name == b.name;
}

} // namespace GoodsSearch

namespace {

QString history(int type)
{
    return QSettings(QStringLiteral("history.ini"), QSettings::IniFormat)
        .value(GoodsSearch::historyKey(Platform(type)))
        .toString();
}

} // namespace

class TestGoodsSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void searchRequest_data();
    void searchRequest();
    void readSearch_data();
    void readSearch();
    void historyKeepsEntriesOnce();
    void historyLoads_data();
    void historyLoads();
};

void TestGoodsSearch::init()
{
    TestSupport::cleanWorkingDirectory();
    QFile::remove(QStringLiteral("history.ini"));
}

void TestGoodsSearch::searchRequest_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("onNeteasePort");
    QTest::newRow("netease") << PlatformType::Netease << QStringLiteral("手机")
                             << QByteArray("/?goodsList&goodssname=%E6%89%8B%E6%9C%BA") << true;
    QTest::newRow("yyg") << PlatformType::Yyg << QStringLiteral("a&b=c+d")
                         << QByteArray("/?goodsList&goodssname=a%26b%3Dc%2Bd") << false;
    QTest::newRow("empty text") << PlatformType::Yyg << QString()
                                << QByteArray("/?goodsList&goodssname=") << false;
}

void TestGoodsSearch::searchRequest()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, target);
    QFETCH(bool, onNeteasePort);
    TestHttpServer netease;
    TestHttpServer yyg;
    TestSupport::writeHostsIni({{HostRole::VendorNeteaseData, netease.baseUrl()},
                                {HostRole::VendorYygApi, yyg.baseUrl()}});
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(GoodsSearch::searchRequest(Platform(type), text));
    TestHttpServer &asked = onNeteasePort ? netease : yyg;
    QVERIFY(asked.waitForRequests(1));
    QCOMPARE(asked.requests().first().target, target);
    QCOMPARE(asked.requests().first().header("User-Agent"),
             QByteArray("User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/535.1 (KHTML, like "
                        "Gecko) Chrome/14.0.835.202 Safari/535.1"));
    QCOMPARE(asked.requests().first().header("Content-Type"),
             QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE((onNeteasePort ? yyg : netease).requestCount(), 0);
    QTRY_VERIFY(reply->isFinished());
    delete reply;
}

void TestGoodsSearch::readSearch_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QVector<Goods>>("goods");
    QTest::newRow("netease keys")
        << PlatformType::Netease
        << QByteArray("{\"Lists\":[{\"goosID\":123,\"goodsSname\":\"手机\"},{\"goosID\":7}]}")
        << true << QVector<Goods>{{"123", "手机"}, {"7", ""}};
    QTest::newRow("yyg keys") << PlatformType::Yyg
                              << QByteArray(
                                     "{\"Lists\":[{\"goodsID\":20001,\"goodsSName\":\"云\"}]}")
                              << true << QVector<Goods>{{"20001", "云"}};
    QTest::newRow("netease reads no yyg keys")
        << PlatformType::Netease << QByteArray("{\"Lists\":[{\"goodsID\":1,\"goodsSName\":\"x\"}]}")
        << true << QVector<Goods>{{"0", ""}};
    QTest::newRow("Lists not array")
        << PlatformType::Yyg << QByteArray("{\"Lists\":{}}") << false << QVector<Goods>{};
    QTest::newRow("not json") << PlatformType::Yyg << QByteArray("<html>") << false
                              << QVector<Goods>{};
}

void TestGoodsSearch::readSearch()
{
    QFETCH(int, type);
    QFETCH(QByteArray, body);
    QFETCH(bool, usable);
    QFETCH(QVector<Goods>, goods);
    const GoodsSearch::SearchReply reply = GoodsSearch::readSearch(Platform(type), body);
    QCOMPARE(reply.usable, usable);
    QVERIFY(reply.goods == goods);
}

void TestGoodsSearch::historyKeepsEntriesOnce()
{
    QVERIFY(GoodsSearch::addToHistory(Platform::Netease, {"112", "手机"}));
    // "12:手机" already occurs inside "112:手机": not stored again.
    QVERIFY(!GoodsSearch::addToHistory(Platform::Netease, {"12", "手机"}));
    QVERIFY(!GoodsSearch::addToHistory(Platform::Netease, {"112", "手机"}));
    QVERIFY(GoodsSearch::addToHistory(Platform::Yyg, {"112", "手机"}));
    QVERIFY(GoodsSearch::addToHistory(Platform::Netease, {"5", "卡"}));
    QCOMPARE(history(PlatformType::Netease), QStringLiteral("112:手机|5:卡|"));
    QCOMPARE(history(PlatformType::Yyg), QStringLiteral("112:手机|"));
}

void TestGoodsSearch::historyLoads_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVector<Goods>>("goods");
    QTest::newRow("absent") << QString() << QVector<Goods>{};
    QTest::newRow("two") << "1:a|2:b|" << QVector<Goods>{{"1", "a"}, {"2", "b"}};
    // A name may hold ":": only the first one ends the id. A "|" still splits, as stored.
    QTest::newRow("colon in name") << "3:a:b|" << QVector<Goods>{{"3", "a:b"}};
    QTest::newRow("model number") << "20003:型号:A1|5:卡|"
                                  << QVector<Goods>{{"20003", "型号:A1"}, {"5", "卡"}};
    QTest::newRow("name ends with colon") << "6:x:|" << QVector<Goods>{{"6", "x:"}};
    QTest::newRow("no colon") << "7|" << QVector<Goods>{{"7", ""}};
    QTest::newRow("bar in name") << "4:a|b|" << QVector<Goods>{{"4", "a"}, {"b", ""}};
    QTest::newRow("empty entry kept") << "1:a||" << QVector<Goods>{{"1", "a"}, {"", ""}};
}

void TestGoodsSearch::historyLoads()
{
    QFETCH(QString, stored);
    QFETCH(QVector<Goods>, goods);
    if (!stored.isEmpty())
        QSettings(QStringLiteral("history.ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("query2"), stored);
    QVERIFY(GoodsSearch::loadHistory(Platform::Yyg) == goods);
    QVERIFY(GoodsSearch::loadHistory(Platform::Netease).isEmpty());
}

QTEST_MAIN(TestGoodsSearch)
#include "tst_goodssearch.moc"
