// A purchase on a platform site and its charge commit together or not at all, and the
// admin sell-out never gives seeded accounts shares they did not pay for. Drives the
// store-level code on a store of its own; a trigger makes the charge fail as a full disk
// or a broken constraint would.
#include "core/clock.h"
#include "core/crypto.h"
#include "core/store.h"
#include "world/platform_ops.h"
#include "world/world.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sim;

// Runs purchases straight against a store, clock and world that initTestCase builds once in a
// temporary folder and the other slots share. The payment tests read the money and shares first,
// call payAndBuy, read them again and compare the differences. Nothing is reset between slots or
// data rows, so a purchase made by one is still there for the next. That is why the checks compare
// before with after and do not expect fixed totals.
class TestSimPayment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedChargeLeavesNoShares_data();
    void failedChargeLeavesNoShares();
    void selloutFillsWithSimulatedBuyersOnly();
    void balancePaymentsKeepSeededMoney_data();
    void balancePaymentsKeepSeededMoney();

private:
    // One account's money next to one goods' live period, so two of these show everything a
    // purchase may move.
    struct Snapshot
    {
        // Shares sold to all buyers of the period, not only to this account.
        int64_t sold = 0;
        int64_t shares = 0; // of the account, in the goods' live period
        int64_t balance = 0;
        int64_t points = 0;
        // A number of packets, not an amount: using one of 5 yuan lowers it by 1.
        int64_t redPackets = 0;
    };
    Snapshot snapshot(int64_t account, int64_t goods);
    int64_t goodsOf(int platform);

    // Declared first and so destroyed last: the world goes before the clock and store it was built
    // on, and the folder is removed after them.
    QTemporaryDir m_dir;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<SimClock> m_clock;
    std::unique_ptr<World> m_world;
};

void TestSimPayment::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initCrypto();
    const std::string dir = m_dir.path().toStdString();
    m_store = std::make_unique<Store>(dir + "/mirasim.db");
    m_clock = std::make_unique<SimClock>(SimClock::wallMs(), 0);
    m_world = std::make_unique<World>(*m_store, *m_clock);
    SecretBox secrets(dir + "/secret.key");
    m_world->create(17, secrets, "http://127.0.0.1:1", "http://127.0.0.1:2");
}

// Returns 0 when no goods qualifies, hence the callers' check for goods > 0. At least 11 free
// shares mean that a purchase of 10 cannot fill the period, so the snapshots before and after it
// look at the same one.
int64_t TestSimPayment::goodsOf(int platform)
{
    // A goods with room for more than a few shares in its live period.
    return m_store->locked([&](Db &db) {
        return db.scalar(0,
                         "SELECT p.goods_id FROM periods p WHERE p.platform = ? AND p.state = 0 "
                         "AND p.total - p.sold > 10 ORDER BY p.goods_id LIMIT 1",
                         int64_t(platform));
    });
}

TestSimPayment::Snapshot TestSimPayment::snapshot(int64_t account, int64_t goods)
{
    return m_store->locked([&](Db &db) {
        Snapshot s;
        // The live period is looked up afresh on each call; had a purchase filled it, the next
        // snapshot would describe another period and the differences would mean nothing.
        const int64_t period =
            db.scalar(0, "SELECT id FROM periods WHERE goods_id = ? AND state = 0", goods);
        s.sold = db.scalar(0, "SELECT sold FROM periods WHERE id = ?", period);
        // SUM over no rows is NULL; COALESCE makes it 0 for an account without shares here.
        s.shares = db.scalar(0,
                             "SELECT COALESCE(SUM(count), 0) FROM purchases WHERE "
                             "period_id = ? AND user_id = ?",
                             period, account);
        s.balance = db.scalar(0, "SELECT balance_cents FROM platform_users WHERE id = ?", account);
        s.points = db.scalar(0, "SELECT points FROM platform_users WHERE id = ?", account);
        s.redPackets = db.scalar(0, "SELECT red_packets FROM platform_users WHERE id = ?", account);
        return s;
    });
}

void TestSimPayment::failedChargeLeavesNoShares_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("points");
    QTest::addColumn<int>("redPacketYuan");
    QTest::addColumn<QString>("column"); // what the charge writes

    QTest::newRow("NetEase balance")
        << 1 << "qingfeng2016@mira163.test" << false << 0 << "balance_cents";
    // The packet pays only part of the price, so a refused packet must leave the balance untouched
    // too.
    QTest::newRow("NetEase red packet")
        << 1 << "qingfeng2016@mira163.test" << false << 5 << "red_packets";
    QTest::newRow("Yyg 福分") << 2 << "yunlaoban88" << true << 0 << "points";
}

// Makes the same purchase twice, first with the charge refused and then without. The second
// success shows that the trigger, not the arguments, caused the first failure.
void TestSimPayment::failedChargeLeavesNoShares()
{
    QFETCH(int, platform);
    QFETCH(QString, account);
    QFETCH(bool, points);
    QFETCH(int, redPacketYuan);
    QFETCH(QString, column);

    const auto buyer = accountByName(*m_store, platform, account.toStdString());
    QVERIFY(buyer);
    const int64_t goods = goodsOf(platform);
    QVERIFY(goods > 0);
    const PayFrom from = points ? PayFrom::Points : PayFrom::Balance;
    const Snapshot before = snapshot(buyer->row, goods);

    // The trigger fires only for an UPDATE that sets the named column. RAISE(ABORT) undoes that
    // one statement but leaves an open transaction open, so shares already written vanish only if
    // payAndBuy rolls back. Being TEMP, it acts only on the connection that created it.
    const std::string trigger = "CREATE TEMP TRIGGER refuse_charge BEFORE UPDATE OF " +
                                column.toStdString() +
                                " ON platform_users BEGIN SELECT RAISE(ABORT, 'charge refused'); "
                                "END";
    m_store->locked([&](Db &db) { db.exec(trigger.c_str()); });
    QVERIFY_EXCEPTION_THROWN(
        payAndBuy(*m_store, *m_world, buyer->row, goods, 10, from, redPacketYuan), SqlError);
    // Must go before the second purchase, and because the next data row creates a trigger of the
    // same name.
    m_store->locked([&](Db &db) { db.exec("DROP TRIGGER refuse_charge"); });

    const Snapshot after = snapshot(buyer->row, goods);
    QCOMPARE(after.sold, before.sold);
    QCOMPARE(after.shares, before.shares);
    QCOMPARE(after.balance, before.balance);
    QCOMPARE(after.points, before.points);
    QCOMPARE(after.redPackets, before.redPackets);

    // The same purchase with a working charge buys and pays, in the same call.
    const PaidPurchase paid =
        payAndBuy(*m_store, *m_world, buyer->row, goods, 10, from, redPacketYuan);
    QVERIFY(paid.ok);
    QCOMPARE(paid.buy.count, 10);
    const Snapshot paidFor = snapshot(buyer->row, goods);
    QCOMPARE(paidFor.sold, before.sold + 10);
    QCOMPARE(paidFor.shares, before.shares + 10);
    const int64_t unit = m_world->goods(goods)->unit;
    // Cents or points due. With a unit of 1 yuan, 10 shares and a 5 yuan packet: (10 * 1 - 5) *
    // 100 = 500.
    const int64_t due = (10 * unit - redPacketYuan) * 100;
    QCOMPARE(points ? before.points - paidFor.points : before.balance - paidFor.balance, due);
    QCOMPARE(before.redPackets - paidFor.redPackets, int64_t(redPacketYuan > 0 ? 1 : 0));
}

void TestSimPayment::selloutFillsWithSimulatedBuyersOnly()
{
    const char *seededShares = "SELECT COALESCE(SUM(c.count), 0) FROM purchases c JOIN "
                               "platform_users u ON u.id = c.user_id WHERE c.period_id = ? AND "
                               "u.is_bot = 0";
    for (int platform : {1, 2}) {
        const int64_t goods = goodsOf(platform);
        // Shares seeded accounts paid for before the sell-out stay theirs; nothing is added.
        const int64_t paidBefore = m_store->locked([&](Db &db) {
            // Read before the sell-out, which fills this period and moves on to later ones.
            return db.scalar(0, seededShares, m_world->currentPeriod(goods)->rowId);
        });
        const std::vector<int64_t> rows = m_world->sellOut(goods, 40, true);
        QCOMPARE(int(rows.size()), 40);
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto counts = m_store->locked([&](Db &db) {
                // The fallback of -1 makes a period id without a row fail the check below instead
                // of passing as full.
                return std::make_pair(
                    db.scalar(-1, seededShares, rows[i]),
                    db.scalar(-1, "SELECT total - sold FROM periods WHERE id = ?", rows[i]));
            });
            // Only the first period was open to buyers earlier; the later ones start within the
            // sell-out, so seeded accounts hold nothing there.
            QCOMPARE(counts.first, i == 0 ? paidBefore : int64_t(0));
            QCOMPARE(counts.second, int64_t(0)); // the period is full
        }
    }
}

void TestSimPayment::balancePaymentsKeepSeededMoney_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("paid");

    QTest::newRow("NetEase paid") << 1 << "juzi_soda@mira163.test" << 3 << true;
    QTest::newRow("Yyg paid") << 2 << "15800002222" << 2 << true;
    QTest::newRow("Yyg not enough money") << 2 << "15800001111" << 5 << false;
}

// Compares totals over a platform's seeded accounts, so money moved on the wrong seeded account
// shows up as well.
void TestSimPayment::balancePaymentsKeepSeededMoney()
{
    QFETCH(int, platform);
    QFETCH(QString, account);
    QFETCH(int, count);
    QFETCH(bool, paid);

    const auto buyer = accountByName(*m_store, platform, account.toStdString());
    QVERIFY(buyer);
    const int64_t goods = goodsOf(platform);
    QVERIFY(goods > 0);
    if (!paid)
        m_store->locked([&](Db &db) {
            // Done before the first totals are taken, or this cut would look like a charge. At a
            // unit of 1 yuan, 5 shares need 500 cents against the 50 left.
            db.run("UPDATE platform_users SET balance_cents = 50 WHERE id = ?", buyer->row);
        });
    const SeededMoney before = seededMoney(*m_store, platform);
    const SeededMoney all = seededMoney(*m_store);
    // More accounts overall than on this platform proves that the other one has some, which gives
    // the last comparison its meaning.
    QVERIFY(before.accounts > 0 && all.accounts > before.accounts);

    const PaidPurchase purchase =
        payAndBuy(*m_store, *m_world, buyer->row, goods, count, PayFrom::Balance);
    QCOMPARE(purchase.ok, paid);
    const SeededMoney after = seededMoney(*m_store, platform);
    // For example, 3 shares at a unit of 1 yuan cost 300 cents; a refused purchase costs 0.
    const int64_t cost = paid ? int64_t(count) * m_world->goods(goods)->unit * 100 : 0;
    QCOMPARE(purchase.chargedCents, cost);
    QCOMPARE(after.shares - before.shares, int64_t(paid ? count : 0));
    QCOMPARE(after.spentCents - before.spentCents, cost);
    QCOMPARE(before.balanceCents - after.balanceCents, cost);
    // Money only moves from balance to spent, so their sum stays the same whether or not the
    // purchase went through.
    QCOMPARE(after.balanceCents + after.spentCents, before.balanceCents + before.spentCents);
    // The other platform's accounts are not counted in this one's figures.
    const SeededMoney other = seededMoney(*m_store, 3 - platform);
    // 3 - platform swaps 1 and 2; the two platforms' balances must add up to the overall figure.
    QCOMPARE(seededMoney(*m_store).balanceCents, after.balanceCents + other.balanceCents);
}

QTEST_GUILESS_MAIN(TestSimPayment)
#include "tst_simpayment.moc"
