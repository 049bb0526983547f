#include "accounts/PlatformSession.h"
#include "records/RecordSource.h"
#include "shell/core/LogHandler.h"

#include <QUrlQuery>
#include <QtTest>

using List = RecordSource::List;

Q_DECLARE_METATYPE(Platform)
Q_DECLARE_METATYPE(RecordSource::List)

namespace {

QString query(const QNetworkRequest &request, const QString &key)
{
    return QUrlQuery(request.url()).queryItemValue(key);
}

// The address of the first page of a list a platform's query asks.
QString page(Platform platform, RecordSource::List list)
{
    const PlatformSession session;
    return RecordSource::of(platform)->window(list, 10, 0, 55, session).first().url().toString();
}

QString profitPage(Platform platform)
{
    const PlatformSession session;
    return RecordSource::of(platform)->profitPage(2, 7, 55, session).url().toString();
}

} // namespace

class TestRecordSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogHandler::install(); }

    // Which requests each window of a query sends, and whether its answer asks the next.
    void windows_data()
    {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<List>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("first"); // FIdx of the one Yyg request; empty for NetEase
        QTest::addColumn<bool>("goesOn");   // when its answer lists records
        const Platform n = Platform::Netease;
        const Platform y = Platform::Yyg;
        QTest::newRow("netease 30 purchases")
            << n << List::Purchases << 30 << 0 << 3 << QString() << false;
        QTest::newRow("netease 10 wins") << n << List::Wins << 10 << 0 << 1 << QString() << false;
        QTest::newRow("netease no second window")
            << n << List::Wins << 10 << 1 << 0 << QString() << false;
        QTest::newRow("yyg 5 purchases")
            << y << List::Purchases << 5 << 0 << 1 << QStringLiteral("1") << false;
        QTest::newRow("yyg every purchase")
            << y << List::Purchases << 0 << 0 << 1 << QStringLiteral("1") << false;
        QTest::newRow("yyg every win, first window")
            << y << List::Wins << 0 << 0 << 1 << QStringLiteral("1") << true;
        QTest::newRow("yyg every win, third window")
            << y << List::Wins << 0 << 2 << 1 << QStringLiteral("41") << true;
        QTest::newRow("yyg 20 wins")
            << y << List::Wins << 20 << 0 << 1 << QStringLiteral("1") << false;
    }

    void windows()
    {
        QFETCH(Platform, platform);
        QFETCH(List, list);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, requests);
        QFETCH(QString, first);
        QFETCH(bool, goesOn);
        PlatformSession session;
        const std::unique_ptr<RecordSource> source = RecordSource::of(platform);
        const QVector<QNetworkRequest> sent = source->window(list, count, index, 55, session);
        QCOMPARE(sent.size(), requests);
        if (sent.isEmpty())
            return;
        QCOMPARE(query(sent.first(), QStringLiteral("FIdx")), first);
        QCOMPARE(source->goesOn(list, count, index, sent.first().url()), goesOn);
        // The answer to an earlier window, come late, asks nothing more.
        if (goesOn)
            QVERIFY(!source->goesOn(list, count, index + 1, sent.first().url()));
    }

    // A query reads only its own list's pages of its own platform: the reply to each
    // request a source sends routes back to that list on that platform only.
    void listsOwnReplies_data()
    {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<List>("list");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("lists");
        const Platform n = Platform::Netease;
        const Platform y = Platform::Yyg;
        const QString salePrices = RecordsProtocol::salePriceUrl();
        QTest::newRow("netease purchases")
            << n << List::Purchases << page(n, List::Purchases) << true;
        QTest::newRow("netease wins") << n << List::Wins << page(n, List::Wins) << true;
        QTest::newRow("netease wins, purchase page")
            << n << List::Wins << page(n, List::Purchases) << false;
        QTest::newRow("netease, yyg page")
            << n << List::Purchases << page(y, List::Purchases) << false;
        QTest::newRow("netease profit page") << n << List::Purchases << profitPage(n) << true;
        QTest::newRow("yyg purchases") << y << List::Purchases << page(y, List::Purchases) << true;
        QTest::newRow("yyg wins") << y << List::Wins << page(y, List::Wins) << true;
        QTest::newRow("yyg, netease page") << y << List::Wins << page(n, List::Wins) << false;
        QTest::newRow("yyg, sale prices") << y << List::Purchases << salePrices << false;
        QTest::newRow("yyg profit page") << y << List::Purchases << profitPage(y) << true;
    }

    void listsOwnReplies()
    {
        QFETCH(Platform, platform);
        QFETCH(List, list);
        QFETCH(QString, reply);
        const std::unique_ptr<RecordSource> source = RecordSource::of(platform);
        QTEST(source->lists(list, source->route(reply)), "lists");
    }

    // NetEase records carry their unit and buyer's id; Yyg shares cost one yuan and a
    // record names its buyer.
    void profitShares()
    {
        RecordsProtocol::Record record;
        record.buyUnit = 10;
        record.ownerId = 55;
        record.userName = QStringLiteral("alice");
        const auto netease = RecordSource::of(Platform::Netease);
        QCOMPARE(netease->profitShare(record, 55, QStringLiteral("bob")).unit, qint64(10));
        QVERIFY(netease->profitShare(record, 55, QStringLiteral("bob")).own);
        QVERIFY(!netease->profitShare(record, 56, QStringLiteral("alice")).own);
        const auto yyg = RecordSource::of(Platform::Yyg);
        QCOMPARE(yyg->profitShare(record, 56, QStringLiteral("alice")).unit, qint64(1));
        QVERIFY(yyg->profitShare(record, 56, QStringLiteral("alice")).own);
        QVERIFY(!yyg->profitShare(record, 55, QStringLiteral("bob")).own);
    }
};

QTEST_GUILESS_MAIN(TestRecordSource)
#include "tst_recordsource.moc"
