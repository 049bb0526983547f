// Each protocol's reply routing table: every row sends a reply of its address to
// its own kind (no earlier row shadows it), every kind has a row, and a foreign
// address is of no kind.
#include "accounts/Platform.h"
#include "records/RecordSource.h"
#include "records/RecordsProtocol.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "trend/TrendProtocol.h"
#include "trend/WatchSource.h"
#include "trend/purchase/NeteasePurchaseChain.h"
#include "trend/purchase/YygPurchaseChain.h"

#include <QSet>
#include <QtTest>

namespace {

// Row i of the table as "index: role prefix -> routed kind (expected kind)" for
// every row that routes elsewhere; empty when all route to their own kind.
template <typename Kind, typename Router>
QStringList misrouted(const QVector<Http::Route<Kind>> &rows, Router route)
{
    QStringList wrong;
    for (int i = 0; i < rows.size(); ++i) {
        const Http::Route<Kind> &row = rows.at(i);
        const QString url = HostRoles::url(row.role, row.prefix) + QStringLiteral("&x=1");
        if (route(url) != row.kind)
            wrong << QStringLiteral("%1: %2 -> %3 (%4)")
                         .arg(i)
                         .arg(url)
                         .arg(int(route(url)))
                         .arg(int(row.kind));
    }
    return wrong;
}

template <typename Kind> QList<int> missingKinds(const QVector<Http::Route<Kind>> &rows, Kind other)
{
    QSet<int> present;
    for (const Http::Route<Kind> &row : rows)
        present.insert(int(row.kind));
    QList<int> missing;
    for (int k = 0; k < int(other); ++k) {
        if (!present.contains(k))
            missing << k;
    }
    return missing;
}

// A record job's table: its platform's rows, then the shared ones.
QVector<Http::Route<RecordsProtocol::ReplyKind>> recordRoutes(const RecordSource &source)
{
    return source.routes() + RecordsProtocol::sharedRoutes();
}

// Every platform's tracker table, one after the other.
QVector<Http::Route<TrendProtocol::ReplyKind>> everyTrackerRoute()
{
    QVector<Http::Route<TrendProtocol::ReplyKind>> rows;
    for (Platform platform : allPlatforms())
        rows += WatchSource::of(platform)->routes();
    return rows;
}

} // namespace

class TestReplyRoutes : public QObject
{
    Q_OBJECT

private slots:
    void everyRowRoutesToItsKind();
    void everyKindHasARow();
    void foreignAddressIsOther();
};

void TestReplyRoutes::everyRowRoutesToItsKind()
{
    for (Platform platform : allPlatforms()) {
        const std::unique_ptr<WatchSource> source = WatchSource::of(platform);
        QCOMPARE(misrouted(source->routes(),
                           [&source](const QString &url) { return source->route(url); }),
                 QStringList());
    }
    QCOMPARE(misrouted(TrendProtocol::routes(), &TrendProtocol::route), QStringList());
    for (const Platform platform : allPlatforms()) {
        const std::unique_ptr<RecordSource> source = RecordSource::of(platform);
        const auto route = [&source](const QString &url) { return source->route(url); };
        QCOMPARE(misrouted(recordRoutes(*source), route), QStringList());
    }
    QCOMPARE(misrouted(NeteasePurchase::routes(), &NeteasePurchase::route), QStringList());
    QCOMPARE(misrouted(YygPurchase::routes(), &YygPurchase::route), QStringList());
}

void TestReplyRoutes::everyKindHasARow()
{
    QCOMPARE(missingKinds(everyTrackerRoute(), TrendProtocol::ReplyKind::Other), QList<int>());
    for (const Platform platform : allPlatforms())
        QCOMPARE(missingKinds(recordRoutes(*RecordSource::of(platform)),
                              RecordsProtocol::ReplyKind::Other),
                 QList<int>());
    QCOMPARE(missingKinds(NeteasePurchase::routes(), NeteasePurchase::Step::Other), QList<int>());
    QCOMPARE(missingKinds(YygPurchase::routes(), YygPurchase::Step::Other), QList<int>());
}

void TestReplyRoutes::foreignAddressIsOther()
{
    const QString foreign = QStringLiteral("http://example.invalid/cart/index.do");
    QCOMPARE(TrendProtocol::route(foreign), TrendProtocol::ReplyKind::Other);
    for (Platform platform : allPlatforms())
        QCOMPARE(WatchSource::of(platform)->route(foreign), TrendProtocol::ReplyKind::Other);
    for (const Platform platform : allPlatforms())
        QCOMPARE(RecordSource::of(platform)->route(foreign), RecordsProtocol::ReplyKind::Other);
    QCOMPARE(NeteasePurchase::route(foreign), NeteasePurchase::Step::Other);
    QCOMPARE(YygPurchase::route(foreign), YygPurchase::Step::Other);
    // The chart of the Yyg data service and its goods-name query share a host: the
    // query decides, not the order of the rows.
    QCOMPARE(TrendProtocol::route(
                 HostRoles::url(HostRole::VendorYygApi, QStringLiteral("/?goodsList&goodsid=5"))),
             TrendProtocol::ReplyKind::GoodsName);
    QCOMPARE(TrendProtocol::route(
                 HostRoles::url(HostRole::VendorYygApi, QStringLiteral("/?goodsID=5&num=10"))),
             TrendProtocol::ReplyKind::Chart);
}

QTEST_GUILESS_MAIN(TestReplyRoutes)
#include "tst_replyroutes.moc"
