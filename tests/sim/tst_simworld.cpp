// Mirasim's simulated world: the same seed builds the same world, draws are fair and
// consistent with the purchases, time moves the world, and the store survives restarts.
#include "SimInstance.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUrl>
#include <QtTest>
#include <csignal>

// Checks the world that Mirasim builds from a seed, by reading it back through the admin and
// vendor interfaces. Most tests start their own instance, since they change the world or need a
// certain seed, speed or data folder; the balance rows share m_shared. worldFingerprint() turns a
// world into bytes that can be compared, and both the seed test and the reset test rest on it. The
// fairness test instead rebuilds the draws from the purchases and judges the winning positions
// statistically.
class TestSimWorld : public QObject
{
    Q_OBJECT

private slots:
    void sameSeedSameWorld();
    void drawsAreFairAndConsistent();
    void timeMovesTheWorld();
    void speedRunsTimeFaster();
    void restartKeepsTheWorld();
    void resetBuildsTheSameWorldAgain();
    void balancesCanBeSet_data();
    void balancesCanBeSet();

private:
    SimInstance m_shared; // one world for the rows of a data-driven test
    // A missing key or a failed request gives an empty array, so callers that loop over the result
    // should also check its size where an empty one would hide a fault.
    static QJsonArray array(const QString &url, const char *key)
    {
        return getJson(url).value(key).toArray();
    }
};

// Everything a seed decides, without times: catalogue, every draw list, every period.
static QByteArray worldFingerprint(SimInstance &sim)
{
    QByteArray out;
    const QJsonArray goods = getJson(sim.admin() + "/admin/goods").value("goods").toArray();
    out += QJsonDocument(goods).toJson(QJsonDocument::Compact);
    // The catalogue decides which draw lists are fetched, so the order of the goods is part of the
    // fingerprint as well.
    for (const QJsonValue &g : goods) {
        const QJsonObject o = g.toObject();
        // JSON numbers arrive as doubles. Without the cast, QString::number would write a large id
        // with an exponent, 12345678 as 1.23457e+07.
        const QString id = QString::number(qint64(o.value("id").toDouble()));
        // The two platforms have their own service and spell the parameter differently, goodsid
        // and goodsID.
        const QString url = o.value("platform").toInt() == 1
                                ? sim.role("VendorNeteaseApi_60001") + "/?goodsid=" + id + "&num=30"
                                : sim.role("VendorYygApi_60000") + "/?goodsID=" + id + "&num=30";
        out += httpGet(url).body;
    }
    QJsonArray periods =
        getJson(sim.admin() + "/admin/periods?limit=100000").value("periods").toArray();
    for (const QJsonValue &p : periods) {
        QJsonObject o = p.toObject();
        // The draw time is taken out because it can differ between two runs of the same seed. o is
        // a copy, so the array isn't changed.
        o.remove("drawAtMs");
        out += QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    return out;
}

void TestSimWorld::sameSeedSameWorld()
{
    SimInstance a, b, c;
    QVERIFY2(a.start(99), qPrintable(a.error()));
    QVERIFY2(b.start(99), qPrintable(b.error()));
    // A neighbouring seed must already give a different world.
    QVERIFY2(c.start(100), qPrintable(c.error()));
    const QByteArray first = worldFingerprint(a);
    // Guards the comparisons below: two worlds that failed to answer would be equal too, but far
    // smaller than 100000 bytes.
    QVERIFY(first.size() > 100000);
    QCOMPARE(worldFingerprint(b), first);
    QVERIFY(worldFingerprint(c) != first);
}

void TestSimWorld::drawsAreFairAndConsistent()
{
    SimInstance sim;
    QVERIFY2(sim.start(2024), qPrintable(sim.error()));
    const QString admin = sim.admin();
    // More periods on top of the history: small goods many times, large ones a few times.
    for (const QJsonValue &g : array(admin + "/admin/goods", "goods")) {
        const QJsonObject o = g.toObject();
        // About 8000 shares per goods, held between 4 and 60 periods: a total of 100 gives 80, cut
        // to 60; 500 gives 16; 5000 gives 1, raised to 4. This keeps the large goods in the sample
        // without making the run too long.
        const int periods = qBound(4, 8000 / o.value("total").toInt(), 60);
        const QJsonObject reply =
            postJson(admin + "/admin/sellout?draw=1&periods=" + QString::number(periods) +
                         "&goods=" + QString::number(qint64(o.value("id").toDouble())),
                     "");
        QCOMPARE(reply.value("periods").toArray().size(), periods);
    }
    postJson(admin + "/admin/draw", "");

    const QJsonArray drawn = array(admin + "/admin/periods?state=2&limit=100000", "periods");
    // The statistics need a large sample, so a run with too few draws fails here instead of
    // passing on thin evidence.
    QVERIFY2(drawn.size() > 2800, qPrintable(QString::number(drawn.size())));
    const int bins = 10;
    QVector<double> observed(bins, 0.0), expected(bins, 0.0);
    int checked = 0;
    for (int i = 0; i < drawn.size(); ++i) {
        const QJsonObject p = drawn.at(i).toObject();
        const int total = p.value("total").toInt();
        const int pos = p.value("luckyPos").toInt();
        QCOMPARE(p.value("sold").toInt(), total);
        QVERIFY(pos >= 1 && pos <= total);
        // The range holds one code per share: with a total of 100, from 10000001 to 10000100.
        QVERIFY(p.value("luckyCode").toDouble() >= 10000001 &&
                p.value("luckyCode").toDouble() <= 10000000 + total);
        // Positions start at 1, hence pos - 1. In a period of 15 shares, position 8 falls into bin
        // 7 * 10 / 15 = 4, and the last position into bin 9.
        observed[(pos - 1) * bins / total] += 1;
        // A total that 10 doesn't divide gives bins of unequal width, so each period adds its own
        // exact shares instead of a flat tenth.
        for (int b = 0; b < bins; ++b) {
            // Positions p with floor((p-1)*bins/total) == b.
            const int lo = (b * total + bins - 1) / bins;
            // lo and hi bound the zero-based positions of bin b, hi excluded, both rounded up. For
            // total 15 and b 4 they are 69 / 10 = 6 and 84 / 10 = 8, so the bin holds two
            // positions and gets 2 / 15.
            const int hi = ((b + 1) * total + bins - 1) / bins;
            expected[b] += double(hi - lo) / total;
        }
        // Every second period: the purchases tile the period and the winner owns the share.
        if (i % 2)
            continue;
        const QJsonArray buys = array(
            admin + "/admin/purchases?period=" + QString::number(qint64(p.value("row").toDouble())),
            "purchases");
        // next is the position where the following purchase has to start. Purchases of 3 and 5
        // shares start at 1 and 4 and leave next at 9, so next - 1 is the 8 shares sold. Gaps,
        // overlaps and a wrong order all break the comparison in the loop.
        int next = 1;
        double owner = 0;
        int winnerShares = 0;
        for (const QJsonValue &v : buys) {
            const QJsonObject b = v.toObject();
            QCOMPARE(b.value("firstPos").toInt(), next);
            QVERIFY(b.value("count").toInt() >= 1);
            next += b.value("count").toInt();
            // next has already moved past this purchase, so it serves as the exclusive end.
            if (pos >= b.value("firstPos").toInt() && pos < next)
                owner = b.value("userRow").toDouble();
            // A winner may have bought several times in the period, and winnerCount is expected to
            // be the sum of those purchases, not just the winning one.
            if (b.value("userRow").toDouble() == p.value("winnerRow").toDouble())
                winnerShares += b.value("count").toInt();
        }
        QCOMPARE(next - 1, total);
        QCOMPARE(owner, p.value("winnerRow").toDouble());
        QCOMPARE(winnerShares, p.value("winnerCount").toInt());
        ++checked;
    }
    // Makes sure that the purchase checks above really ran on many periods.
    QVERIFY(checked > 1000);
    double chiSquare = 0;
    // Each bin adds its squared deviation relative to what was expected: 300 wins where 280 were
    // expected add 400 / 280, about 1.43.
    for (int b = 0; b < bins; ++b)
        chiSquare += (observed[b] - expected[b]) * (observed[b] - expected[b]) / expected[b];
    qInfo("%d drawn periods, chi-square of the winning positions over %d bins: %.2f",
          int(drawn.size()), bins, chiSquare);
    // 9 degrees of freedom: above 27.88 happens by chance once in a thousand.
    QVERIFY2(chiSquare < 27.88, qPrintable(QString::number(chiSquare)));

    // Every goods has exactly one period on sale, not yet full.
    const QJsonArray onSale = array(admin + "/admin/periods?state=0&limit=100000", "periods");
    // The goods that were sold out above must each have been followed by a new period, or fewer
    // periods than goods would be on sale.
    QCOMPARE(onSale.size(), array(admin + "/admin/goods", "goods").size());
    for (const QJsonValue &v : onSale)
        QVERIFY(v.toObject().value("sold").toInt() < v.toObject().value("total").toInt());
}

void TestSimWorld::timeMovesTheWorld()
{
    SimInstance sim;
    QVERIFY2(sim.start(5), qPrintable(sim.error()));
    const QJsonObject before = getJson(sim.admin() + "/admin/status");
    const QJsonArray saleBefore =
        array(sim.admin() + "/admin/periods?state=0&limit=1000", "periods");
    // Time stands still at speed 0.
    QThread::msleep(300);
    // Equal counts after a real pause show that nothing but the advance below can have moved the
    // world.
    QCOMPARE(getJson(sim.admin() + "/admin/status").value("purchases").toDouble(),
             before.value("purchases").toDouble());

    // Fifteen simulated minutes: buyers fill periods, full ones are drawn after the delay.
    const QJsonObject after = postJson(sim.admin() + "/admin/advance?seconds=900", "");
    QVERIFY(after.value("purchases").toDouble() > before.value("purchases").toDouble());
    QVERIFY(after.value("drawn").toDouble() > before.value("drawn").toDouble() + 20);
    // Exact equality is possible because the clock stands still otherwise: 900 seconds are 900000
    // ms.
    QCOMPARE(after.value("simTimeMs").toDouble() - before.value("simTimeMs").toDouble(), 900000.0);
    const QJsonArray saleAfter =
        array(sim.admin() + "/admin/periods?state=0&limit=1000", "periods");
    // Compares the two lists entry by entry, which needs both replies to keep the same order of
    // goods. An entry has moved if a new period took its place or if more shares of the same
    // period were sold.
    int moved = 0;
    for (int i = 0; i < saleAfter.size(); ++i)
        moved +=
            saleAfter.at(i).toObject().value("row") != saleBefore.at(i).toObject().value("row") ||
            saleAfter.at(i).toObject().value("sold") != saleBefore.at(i).toObject().value("sold");
    // No goods may stand still for a quarter of an hour.
    QCOMPARE(moved, saleAfter.size());
    // Nothing is left waiting longer than the draw delay.
    for (const QJsonValue &v : array(sim.admin() + "/admin/periods?state=1&limit=1000", "periods"))
        QVERIFY(v.toObject().value("drawAtMs").toDouble() > after.value("simTimeMs").toDouble());
}

void TestSimWorld::speedRunsTimeFaster()
{
    SimInstance sim;
    // The second argument is the speed; here time runs by itself instead of being advanced by
    // request.
    QVERIFY2(sim.start(6, 600), qPrintable(sim.error()));
    // The history already holds drawn periods, so the test waits for five beyond this number.
    const double drawn = getJson(sim.admin() + "/admin/status").value("drawn").toDouble();
    QElapsedTimer timer;
    timer.start();
    // 600 times faster: a period of a few minutes fills in well under a second.
    while (getJson(sim.admin() + "/admin/status").value("drawn").toDouble() < drawn + 5) {
        // The limit is real time. QVERIFY2 leaves the test function when it fails, which also ends
        // the loop.
        QVERIFY2(timer.elapsed() < 15000, "no draws at speed 600");
        // At this speed 100 ms of sleep are a minute of simulated time.
        QThread::msleep(100);
    }
}

void TestSimWorld::restartKeepsTheWorld()
{
    // Declared before both instances, so the folder is removed after they are gone.
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    QByteArray goods;
    {
        // The inner block ends this instance before the second one opens the same data folder.
        SimInstance sim;
        QVERIFY2(sim.start(8, 0, data), qPrintable(sim.error()));
        goods = httpGet(sim.admin() + "/admin/goods").body;
        const QString token = loginToken(sim.role("VendorUserApi_60080"), demoMobile, demoPassword);
        QVERIFY(!token.isEmpty());
        // Stores a price table of the test's own, so the second run has something to find that no
        // seed would have produced.
        QCOMPARE(postJson(sim.role("VendorUserApi_60080") + "/?act=rec",
                          "type=2&token=" + token.toUtf8() + "&price={\"1\":2}")
                     .value("status")
                     .toInt(-9),
                 0);
        // An interrupt from the keyboard must save the world as well as a normal stop does.
        QVERIFY2(sim.stop(SIGINT), "SIGINT ends Mirasim cleanly");
        QVERIFY(sim.output().contains("stopping (SIGINT)"));
    }
    SimInstance again;
    QVERIFY2(again.start(9, 0, data), qPrintable(again.error()));
    // The second start passes seed 9, but the folder already holds a world built from 8. The
    // stored world wins, and the log has to say so.
    QVERIFY(again.waitForOutput("--seed is ignored"));
    QCOMPARE(httpGet(again.admin() + "/admin/goods").body, goods);
    const QString token = loginToken(again.role("VendorUserApi_60080"), demoMobile, demoPassword);
    QVERIFY(!token.isEmpty());
    // The same action without "price" reads the table instead of writing it.
    const QJsonObject prices =
        postJson(again.role("VendorUserApi_60080") + "/?act=rec", "type=2&token=" + token.toUtf8());
    // info is a string that holds JSON. Comparing the parsed objects leaves its spacing out of the
    // test.
    QCOMPARE(jsonOf(prices.value("info").toString().toUtf8()), (QJsonObject{{"1", 2}}));
    QCOMPARE(postJson(again.role("VendorUserApi_60080") + "/?act=listacc",
                      "type=0&token=" + token.toUtf8())
                 .value("list")
                 .toArray()
                 .size(),
             6);
}

void TestSimWorld::resetBuildsTheSameWorldAgain()
{
    SimInstance sim;
    QVERIFY2(sim.start(77), qPrintable(sim.error()));
    const QByteArray fresh = worldFingerprint(sim);
    const QString api = sim.role("VendorUserApi_60080");
    const QString token = loginToken(api, demoMobile, demoPassword);
    // The first of two changes that the reset has to undo. The fingerprint doesn't cover accounts,
    // so this one is checked by the account list at the end.
    QCOMPARE(
        postJson(api + "/?act=delaccount", "account=yunlaoban88&type=2&token=" + token.toUtf8())
            .value("status")
            .toInt(-9),
        0);
    const qint64 goods = qint64(
        array(sim.admin() + "/admin/goods", "goods").first().toObject().value("id").toDouble());
    postJson(sim.admin() + "/admin/sellout?draw=1&periods=3&goods=" + QString::number(goods), "");
    // Shows that the fingerprint notices the change; otherwise its equality after the reset would
    // prove nothing.
    QVERIFY(worldFingerprint(sim) != fresh);

    QCOMPARE(postJson(sim.admin() + "/admin/reset", "").value("status").toInt(-9), 0);
    // The addresses read before the reset are still in use, so the same process has to rebuild its
    // world while it keeps listening.
    QCOMPARE(worldFingerprint(sim), fresh);
    // Old tokens are gone with the old store; the demo user and all six accounts are back.
    QVERIFY(postJson(api + "/?act=listacc", "type=0&token=" + token.toUtf8())
                .value("status")
                .toInt(0) != 0);
    // The old token was refused just above, so a new login is needed. That check defaults to 0,
    // unlike the others, so that a reply without a status fails it.
    const QString again = loginToken(api, demoMobile, demoPassword);
    QCOMPARE(postJson(api + "/?act=listacc", "type=0&token=" + again.toUtf8())
                 .value("list")
                 .toArray()
                 .size(),
             6);
}

void TestSimWorld::balancesCanBeSet_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("httpStatus");
    // An empty field marks a row that expects a refusal and ends after the status check; otherwise
    // it names the JSON field that must hold the value.
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("NetEase balance") << "platform=1&account=juzi_soda%40mira163.test&cents=123400"
                                     << 200 << "balanceCents" << 123400.0;
    QTest::newRow("NetEase red packets")
        << "platform=1&account=juzi_soda%40mira163.test&redpackets=9" << 200 << "redPackets" << 9.0;
    QTest::newRow("Yyg 福分") << "platform=2&account=15800002222&points=4321" << 200 << "points"
                              << 4321.0;
    QTest::newRow("unknown account") << "platform=2&account=nobody&cents=1" << 404 << "" << 0.0;
    QTest::newRow("negative balance")
        << "platform=1&account=juzi_soda%40mira163.test&cents=-1" << 400 << "" << 0.0;
}

void TestSimWorld::balancesCanBeSet()
{
    QFETCH(QString, query);
    QFETCH(int, httpStatus);
    QFETCH(QString, field);
    QFETCH(double, value);
    SimInstance *sim = &m_shared;
    // Whichever row runs first starts the shared world, so single rows can be run alone. The
    // address is empty until then. Later rows see the balances set by earlier ones, which is
    // harmless because each row sets the field it checks.
    if (sim->admin().isEmpty())
        QVERIFY2(sim->start(12), qPrintable(sim->error()));
    QCOMPARE(httpPost(sim->admin() + "/admin/balance?" + query, "").status, httpStatus);
    if (field.isEmpty())
        return;
    // Cuts the account out of the query and decodes it: "platform=1&account=name%40host&cents=5"
    // gives "name@host", the form in which the account list shows it.
    const QString account =
        QUrl::fromPercentEncoding(query.section("account=", 1).section('&', 0, 0).toUtf8());
    const QString platform = query.section("platform=", 1).section('&', 0, 0);
    bool found = false;
    double platformSum = 0;
    for (const QJsonValue &v :
         array(sim->admin() + "/admin/accounts?platform=" + platform, "accounts")) {
        // Added up before the name is compared, because the sum needs the other accounts of the
        // platform too.
        platformSum += v.toObject().value(field).toDouble();
        if (v.toObject().value("account").toString() != account)
            continue;
        found = true;
        QCOMPARE(v.toObject().value(field).toDouble(), value);
    }
    // Without this check the loop would also pass when the account isn't listed at all.
    QVERIFY(found);
    // The money report sums the same field over the platform's seeded accounts.
    const QJsonObject money =
        jsonOf(httpGet(sim->admin() + "/admin/money?platform=" + platform).body);
    // Three seeded accounts on each platform asked for here, so the total below is known to cover
    // the same set.
    QCOMPARE(money.value("accounts").toDouble(), 3.0);
    QCOMPARE(money.value(field).toDouble(), platformSum);
}

QTEST_GUILESS_MAIN(TestSimWorld)
#include "tst_simworld.moc"
