// Mirasim's vendor data services: draw lists, goods names, search and rankings.
#include "SimInstance.h"

#include <QJsonArray>
#include <QtTest>

// Checks the public answers of the vendor data services against the simulator's own records, which
// are read through the admin address. Platform 1 is NetEase and 2 is Yyg; they differ in address,
// parameter spelling and JSON keys, so most slots pick these by platform. One process with a fixed
// seed serves all slots. Its clock is stopped, so a period changes state when a slot asks for it
// and not between two requests.
class TestSimData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawList_data();
    void drawList();
    void periodBeingDrawnIsListedFirst_data();
    void periodBeingDrawnIsListedFirst();
    void unknownGoodsHasNoLists_data();
    void unknownGoodsHasNoLists();
    void goodsName_data();
    void goodsName();
    void search_data();
    void search();
    void ranking_data();
    void ranking();

private:
    QJsonArray goodsOf(int platform);
    QString drawUrl(int platform, qint64 goods, int num) const;

    SimInstance m_sim;
};

// No speed is given, so the default 0 stops time. drawList needs this: it fetches the public list
// and the admin record in separate requests and expects them to agree.
void TestSimData::initTestCase()
{
    QVERIFY2(m_sim.start(21), qPrintable(m_sim.error()));
}

// Fetches the admin's goods list anew on each call; the slots take their ids, totals and names
// from it.
QJsonArray TestSimData::goodsOf(int platform)
{
    return getJson(m_sim.admin() + "/admin/goods?platform=" + QString::number(platform))
        .value("goods")
        .toArray();
}

// Builds the draw list address. NetEase spells the parameter goodsid and also gets a fixed t; Yyg
// spells it goodsID. Any platform other than 1 is treated as Yyg.
QString TestSimData::drawUrl(int platform, qint64 goods, int num) const
{
    return platform == 1
               ? m_sim.role("VendorNeteaseApi_60001") + "/?goodsid=" + QString::number(goods) +
                     "&num=" + QString::number(num) + "&t=1460000000"
               : m_sim.role("VendorYygApi_60000") + "/?goodsID=" + QString::number(goods) +
                     "&num=" + QString::number(num);
}

// Two platforms times three lengths gives six rows, named like "Yyg num=20".
void TestSimData::drawList_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<int>("num");
    for (int platform : {1, 2})
        for (int num : {10, 20, 30})
            QTest::newRow(qPrintable(
                QStringLiteral("%1 num=%2").arg(platform == 1 ? "NetEase" : "Yyg").arg(num)))
                << platform << num;
}

void TestSimData::drawList()
{
    QFETCH(int, platform);
    QFETCH(int, num);
    const QJsonArray goods = goodsOf(platform);
    // The checks below run once per goods, so a minimum is required first; an empty list would
    // otherwise pass without testing anything.
    QVERIFY(goods.size() >= 20);
    for (const QJsonValue &g : goods) {
        // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53, so the cast
        // to qint64 loses nothing for ids of ordinary size.
        const qint64 id = qint64(g.toObject().value("id").toDouble());
        const int total = g.toObject().value("total").toInt();
        const QJsonObject reply = getJson(drawUrl(platform, id, num));
        QVERIFY(reply.value("Lists").isArray());
        const QJsonArray lists = reply.value("Lists").toArray();
        // Enough history from the first start for "最近30期".
        QCOMPARE(lists.size(), num);
        // The store's own record of the same periods, to compare with.
        QMap<qint64, QJsonObject> recorded;
        // Keyed by period number, so an entry of the public list can be looked up whatever order
        // the admin uses.
        for (const QJsonValue &p :
             getJson(m_sim.admin() + "/admin/periods?goods=" + QString::number(id))
                 .value("periods")
                 .toArray())
            recorded.insert(qint64(p.toObject().value("period").toDouble()), p.toObject());
        // Starts at the largest value so that the first entry passes. After that each period must
        // be strictly smaller than the one before, which rules out duplicates as well.
        qint64 previous = std::numeric_limits<qint64>::max();
        for (const QJsonValue &v : lists) {
            const QJsonObject e = v.toObject();
            const qint64 period =
                qint64(e.value(platform == 1 ? "period" : "codePeriod").toDouble());
            QVERIFY2(period < previous, "newest first");
            previous = period;
            // Checked before the lookup, because value() would return an empty object for an
            // unknown period and hide the mismatch.
            QVERIFY(recorded.contains(period));
            const QJsonObject rec = recorded.value(period);
            // In the admin record state 2 means drawn. The one other state allowed in this list is
            // 1, sold out and waiting for the draw.
            const bool drawn = rec.value("state").toInt() == 2;
            const int pos = e.value("luckyPos").toInt();
            const qint64 code = qint64(e.value(platform == 1 ? "luckycode" : "codeRNO").toDouble());
            const QString winner = e.value(platform == 1 ? "nickname" : "userName").toString();
            const int count = e.value(platform == 1 ? "cost" : "buyNum").toInt();
            if (platform == 2)
                QCOMPARE(e.value("codePrice").toInt(), total);
            if (!drawn) {
                // A waiting period is listed with position and code 0. It has no winner to
                // compare, so the rest of the loop is skipped.
                QCOMPARE(rec.value("state").toInt(), 1);
                QCOMPARE(pos, 0);
                QCOMPARE(code, 0);
                continue;
            }
            QVERIFY(pos >= 1 && pos <= total);
            // Codes start at 10000001: with a total of 100 the valid range is 10000001 to
            // 10000100.
            QVERIFY(code >= 10000001 && code <= 10000000 + total);
            QCOMPARE(pos, rec.value("luckyPos").toInt());
            QCOMPARE(code, qint64(rec.value("luckyCode").toDouble()));
            QCOMPARE(winner, rec.value("winnerNickname").toString());
            QVERIFY(!winner.isEmpty());
            QCOMPARE(count, rec.value("winnerCount").toInt());
            // A winner holds at least one share and cannot hold more than the total.
            QVERIFY(count >= 1 && count <= total);
        }
    }
}

void TestSimData::periodBeingDrawnIsListedFirst_data()
{
    QTest::addColumn<int>("platform");
    QTest::newRow("NetEase") << 1;
    QTest::newRow("Yyg") << 2;
}

// Takes one goods from sold out to drawn and looks at the head of its list before and after. The
// slot changes the shared store: later slots find this goods with one more drawn period.
void TestSimData::periodBeingDrawnIsListedFirst()
{
    QFETCH(int, platform);
    // Index 3 needs at least four goods; drawList has already asked for twenty.
    const QJsonObject goods = goodsOf(platform).at(3).toObject();
    const qint64 id = qint64(goods.value("id").toDouble());
    // Time stands still (speed 0): the sold-out period waits to be drawn.
    const QJsonObject sold =
        postJson(m_sim.admin() + "/admin/sellout?goods=" + QString::number(id), "");
    // Selling out one goods must close exactly one period.
    QCOMPARE(sold.value("periods").toArray().size(), 1);
    const QString periodKey = platform == 1 ? "period" : "codePeriod";
    const QString codeKey = platform == 1 ? "luckycode" : "codeRNO";
    QJsonObject first =
        getJson(drawUrl(platform, id, 10)).value("Lists").toArray().first().toObject();
    // Code and position 0 mark the period as not drawn yet, the same form drawList accepts for
    // state 1.
    QCOMPARE(first.value(codeKey).toDouble(), 0.0);
    QCOMPARE(first.value("luckyPos").toInt(), 0);
    // Remembered so that the check after the draw can tell the same period from a newer one.
    const double period = first.value(periodKey).toDouble();

    // The draw request names no goods, so other waiting periods may be drawn with it; hence at
    // least one and not exactly one.
    QVERIFY(postJson(m_sim.admin() + "/admin/draw", "").value("drawn").toInt() >= 1);
    first = getJson(drawUrl(platform, id, 10)).value("Lists").toArray().first().toObject();
    // The period keeps its place at the head and gets its result there; the draw adds no second
    // entry in front of it.
    QCOMPARE(first.value(periodKey).toDouble(), period);
    QVERIFY(first.value(codeKey).toDouble() > 10000000);
    QVERIFY(first.value("luckyPos").toInt() > 0);
}

void TestSimData::unknownGoodsHasNoLists_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("query");
    QTest::newRow("NetEase unknown id") << "VendorNeteaseApi_60001"
                                        << "/?goodsid=999999&num=10";
    // The %1 is filled with a real Yyg id when the slot runs, because ids are known only once the
    // simulator is up. It shows that an id of the other platform counts as unknown.
    QTest::newRow("NetEase id of a Yyg goods") << "VendorNeteaseApi_60001"
                                               << "/?goodsid=%1&num=10";
    QTest::newRow("NetEase id not a number") << "VendorNeteaseApi_60001"
                                             << "/?goodsid=abc&num=10";
    QTest::newRow("Yyg unknown id") << "VendorYygApi_60000"
                                    << "/?goodsID=1&num=10";
    QTest::newRow("Yyg empty id") << "VendorYygApi_60000"
                                  << "/?goodsID=&num=10";
    QTest::newRow("goods name unknown id") << "VendorYygApi_60000"
                                           << "/?goodsList&goodsid=7&num=10";
}

void TestSimData::unknownGoodsHasNoLists()
{
    QFETCH(QString, role);
    QFETCH(QString, query);
    const qint64 yygGoods = qint64(goodsOf(2).first().toObject().value("id").toDouble());
    // In the rows without %1, arg() leaves the text unchanged and only logs a warning.
    const HttpReply reply = httpGet(m_sim.role(role) + query.arg(yygGoods));
    // Unknown goods are no HTTP error: the answer is 200 with a JSON object that has no Lists key.
    // A search without a match differs, as it returns an empty Lists array.
    QCOMPARE(reply.status, 200);
    const QJsonObject body = jsonOf(reply.body);
    QVERIFY(!body.isEmpty());
    QVERIFY(!body.contains("Lists"));
}

void TestSimData::goodsName_data()
{
    QTest::addColumn<int>("platform");
    QTest::newRow("NetEase goods") << 1;
    QTest::newRow("Yyg goods") << 2;
}

void TestSimData::goodsName()
{
    QFETCH(int, platform);
    // The goods-name lookup lives on the Yyg data service for both platforms.
    for (const QJsonValue &g : goodsOf(platform)) {
        const QJsonObject goods = g.toObject();
        const QJsonObject reply =
            getJson(m_sim.role("VendorYygApi_60000") + "/?goodsList&goodsid=" +
                    QString::number(qint64(goods.value("id").toDouble())) + "&num=30");
        const QJsonArray lists = reply.value("Lists").toArray();
        // The request carries num=30, but a name lookup has to return a single entry.
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first().toObject().value("goodsSName").toString(),
                 goods.value("name").toString());
    }
}

// minimum is the least number of hits, and 0 stands for exactly none. Empty text has to return at
// least 26 goods, and the lower-case g tests that case is ignored.
void TestSimData::search_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimum");
    for (int platform : {1, 2}) {
        const char *name = platform == 1 ? "NetEase" : "Yyg";
        QTest::newRow(qPrintable(QString("%1 卡").arg(name)))
            << platform << QStringLiteral("卡") << 1;
        QTest::newRow(qPrintable(QString("%1 empty text").arg(name)))
            << platform << QString() << 26;
        QTest::newRow(qPrintable(QString("%1 no match").arg(name)))
            << platform << QStringLiteral("不存在的商品") << 0;
        QTest::newRow(qPrintable(QString("%1 G, any case").arg(name)))
            << platform << QStringLiteral("g") << 1;
    }
}

void TestSimData::search()
{
    QFETCH(int, platform);
    QFETCH(QString, text);
    QFETCH(int, minimum);
    const QString base =
        m_sim.role(platform == 1 ? "VendorNeteaseApi_60001" : "VendorYygApi_60000");
    // The encoded text is plain ASCII, so fromLatin1 turns it into a QString without loss.
    const QJsonObject reply =
        getJson(base + "/?goodsList&goodssname=" + QString::fromLatin1(percent(text)));
    // toArray() gives an empty array for a missing key too, so the key is checked first; otherwise
    // the rows without a match would pass on a reply that lacks it.
    QVERIFY(reply.value("Lists").isArray());
    const QJsonArray lists = reply.value("Lists").toArray();
    QVERIFY(lists.size() >= minimum);
    if (minimum == 0)
        QCOMPARE(lists.size(), 0);
    // Holds the ids of the requested platform alone, so a hit from the other platform fails the
    // lookup below.
    QSet<qint64> known;
    for (const QJsonValue &g : goodsOf(platform))
        known.insert(qint64(g.toObject().value("id").toDouble()));
    // The two platforms spell their keys differently; each answer uses its own.
    const QString idKey = platform == 1 ? "goosID" : "goodsID";
    const QString nameKey = platform == 1 ? "goodsSname" : "goodsSName";
    for (const QJsonValue &v : lists) {
        const QJsonObject e = v.toObject();
        QVERIFY(e.value(idKey).isDouble());
        QVERIFY(known.contains(qint64(e.value(idKey).toDouble())));
        QVERIFY(e.value(nameKey).toString().contains(text, Qt::CaseInsensitive));
    }
}

// The action selects both platform and order, and the two platforms answer on different roles.
// byAmount tells the slot which column has to be sorted.
void TestSimData::ranking_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("nameKey");
    QTest::addColumn<QString>("linkKey");
    QTest::addColumn<bool>("byAmount");
    QTest::newRow("NetEase by value") << "VendorYygApi_16317"
                                      << "rank163_luckyamount"
                                      << "nickname"
                                      << "cid" << true;
    QTest::newRow("NetEase by wins") << "VendorYygApi_16317"
                                     << "rank163_luckytimes"
                                     << "nickname"
                                     << "cid" << false;
    QTest::newRow("Yyg by value") << "VendorYygApi_60017"
                                  << "rank_luckyamount"
                                  << "userName"
                                  << "userWeb" << true;
    QTest::newRow("Yyg by wins") << "VendorYygApi_60017"
                                 << "rank_luckytimes"
                                 << "userName"
                                 << "userWeb" << false;
}

void TestSimData::ranking()
{
    QFETCH(QString, role);
    QFETCH(QString, act);
    QFETCH(QString, nameKey);
    QFETCH(QString, linkKey);
    QFETCH(bool, byAmount);
    // The first arg() fills %1 with the range and the next fills %2 with the last rank, giving for
    // example type=lastmonth&fidx=1&eidx=100.
    const QString base = m_sim.role(role) + "/?act=" + act + "&type=%1&fidx=1&eidx=%2";
    const QJsonObject month = getJson(base.arg("lastmonth").arg(100));
    QVERIFY(month.contains("Status"));
    const QJsonArray rows = month.value("Lists").toArray();
    // More than three rows are needed, or the request for ranks 1 to 3 further down would not show
    // that the list is cut.
    QVERIFY(rows.size() > 3);
    QVERIFY(rows.size() <= 100);
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject r = rows.at(i).toObject();
        // Ranks count from 1 without gaps, so row 0 carries top 1; equal values still get separate
        // ranks.
        QCOMPARE(r.value("top").toInt(), i + 1);
        QVERIFY(!r.value(nameKey).toString().isEmpty());
        QVERIFY(r.value(linkKey).toDouble() > 0);
        QVERIFY(r.value("luckytimes").toInt() >= 1);
        QVERIFY(r.value("luckyamount").isString());
        // luckyamount is a number sent as text. toLongLong returns 0 both for "0" and for text it
        // cannot read, so the flag is needed to tell them apart.
        bool isNumber = false;
        r.value("luckyamount").toString().toLongLong(&isNumber);
        QVERIFY(isNumber);
        // The first row has no predecessor. Equal neighbours are allowed, so the order is falling
        // but not strictly.
        if (i > 0) {
            const QJsonObject p = rows.at(i - 1).toObject();
            if (byAmount)
                QVERIFY(p.value("luckyamount").toString().toLongLong() >=
                        r.value("luckyamount").toString().toLongLong());
            else
                QVERIFY(p.value("luckytimes").toInt() >= r.value("luckytimes").toInt());
        }
    }
    // Both ends of the range count: fidx=1 with eidx=3 gives three rows.
    QCOMPARE(getJson(base.arg("lastmonth").arg(3)).value("Lists").toArray().size(), 3);
    // A shorter range never has more winners.
    QVERIFY(getJson(base.arg("lastday").arg(100)).value("Lists").toArray().size() <= rows.size());
    const QJsonObject unknown =
        getJson(m_sim.role(role) + "/?act=rank_nothing&type=lastday&fidx=1&eidx=100");
    QVERIFY(!unknown.contains("Lists"));
}

QTEST_GUILESS_MAIN(TestSimData)
#include "tst_simdata.moc"
