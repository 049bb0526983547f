// The zone line beside the zone table: the zones' sizes as the chart counts
// them, the p-value of the five counts under chance (each period with its own
// total), and the wording.
#include "trend/TrendProtocol.h"
#include "trend/ZoneSignificance.h"

#include <QtTest>

#include <array>
#include <functional>

using ZoneSignificance::Draw;

namespace {

QVector<Draw> draws(const QVector<int> &positions, const QVector<int> &totals)
{
    QVector<Draw> out;
    for (int i = 0; i < positions.size(); ++i)
        out.append(Draw{positions.at(i), totals.at(i % totals.size())});
    return out;
}

double pearsonOf(const std::array<int, 5> &observed, const std::array<double, 5> &expected)
{
    double x = 0;
    for (int z = 0; z < 5; ++z) {
        if (expected[size_t(z)] > 0)
            x += (observed[size_t(z)] - expected[size_t(z)]) *
                 (observed[size_t(z)] - expected[size_t(z)]) / expected[size_t(z)];
    }
    return x;
}

// The tail probability by walking every combination of positions, which only a
// handful of small periods allow: an independent reckoning of what test() says.
double bruteForceP(const QVector<Draw> &sample)
{
    std::array<double, 5> expected{};
    std::array<int, 5> observed{};
    for (const Draw &d : sample) {
        for (int p = 1; p <= d.total; ++p)
            expected[size_t(TrendProtocol::zoneOf(p, d.total))] += 1.0 / d.total;
        ++observed[size_t(TrendProtocol::zoneOf(d.position, d.total))];
    }
    const double threshold = pearsonOf(observed, expected) - 1e-9;
    double tail = 0;
    std::array<int, 5> counts{};
    std::function<void(int, double)> walk = [&](int i, double probability) {
        if (i == sample.size()) {
            if (pearsonOf(counts, expected) >= threshold)
                tail += probability;
            return;
        }
        const int total = sample.at(i).total;
        for (int p = 1; p <= total; ++p) {
            const size_t zone = size_t(TrendProtocol::zoneOf(p, total));
            ++counts[zone];
            walk(i + 1, probability / total);
            --counts[zone];
        }
    };
    walk(0, 1.0);
    return tail;
}

} // namespace

class TestZoneSignificance : public QObject
{
    Q_OBJECT

private slots:
    // The sizes are those of the chart's own counting, and cover 1..total.
    void zoneSizesMatchTheChart()
    {
        for (int total = 1; total <= 400; ++total) {
            std::array<int, 5> counted{};
            for (int p = 1; p <= total; ++p)
                TrendProtocol::countZone(counted, p, total);
            int sum = 0;
            for (int z = 0; z < 5; ++z) {
                QCOMPARE(ZoneSignificance::zoneSize(z, total), counted[size_t(z)]);
                sum += ZoneSignificance::zoneSize(z, total);
            }
            QCOMPARE(sum, total < 5 ? 0 : total);
        }
        // The example of the chart: a total of 999 has zones of 198, 199, 199, 199 and 204.
        QCOMPARE(ZoneSignificance::zoneSize(0, 999), 198);
        QCOMPARE(ZoneSignificance::zoneSize(4, 999), 204);
    }

    // One period of 10 shares: zones of 1, 2, 2, 2 and 3 positions, so the
    // statistic is (1 - p) / p for the zone hit, and the tail is the chance of
    // every zone at most as likely as that one.
    void onePeriodByHand_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("p");
        QTest::newRow("开头, chance 0.1") << 1 << 0.1;
        QTest::newRow("前段, chance 0.2") << 2 << 0.7;
        QTest::newRow("后端, chance 0.2") << 7 << 0.7;
        QTest::newRow("尾巴, chance 0.3") << 10 << 1.0;
    }
    void onePeriodByHand()
    {
        QFETCH(int, position);
        QFETCH(double, p);
        const ZoneSignificance::Result r = ZoneSignificance::test({Draw{position, 10}});
        QCOMPARE(r.periods, 1);
        QVERIFY(r.exact);
        QVERIFY2(qAbs(r.pValue - p) < 1e-12, qPrintable(QString::number(r.pValue, 'g', 15)));
    }

    // Several periods of different totals against a walk over every combination.
    void againstEveryCombination_data()
    {
        QTest::addColumn<QVector<int>>("positions");
        QTest::addColumn<QVector<int>>("totals");
        QTest::newRow("three totals, spread") << QVector<int>{2, 5, 11} << QVector<int>{10, 7, 12};
        QTest::newRow("three totals, all at the end")
            << QVector<int>{10, 7, 12} << QVector<int>{10, 7, 12};
        QTest::newRow("four of 5 shares (no 开头 at all)")
            << QVector<int>{1, 4, 5, 5} << QVector<int>{5};
        QTest::newRow("five mixed") << QVector<int>{1, 3, 9, 6, 2} << QVector<int>{9, 6, 11, 8, 5};
    }
    void againstEveryCombination()
    {
        QFETCH(QVector<int>, positions);
        QFETCH(QVector<int>, totals);
        const QVector<Draw> sample = draws(positions, totals);
        const ZoneSignificance::Result r = ZoneSignificance::test(sample);
        QCOMPARE(r.periods, sample.size());
        const double expected = bruteForceP(sample);
        QVERIFY2(qAbs(r.pValue - expected) < 1e-9,
                 qPrintable(QStringLiteral("%1 vs %2").arg(r.pValue).arg(expected)));
    }

    // Zones of unequal size: with 5 shares there is no 开头 and 尾巴 holds two
    // positions. Winners spread evenly over the positions are exactly what
    // chance gives, though equal zones would call them skewed.
    void unequalZonesAreNotABias()
    {
        const ZoneSignificance::Result r =
            ZoneSignificance::test(draws({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, {5}));
        QCOMPARE(r.periods, 10);
        QVERIFY2(r.pValue > 0.999, qPrintable(QString::number(r.pValue)));
        QCOMPARE(ZoneSignificance::verdict(r),
                 QStringLiteral("最近10期落点与随机抽取无显著差异 (p=1.00)"));
    }

    void wording_data()
    {
        QTest::addColumn<QVector<int>>("positions");
        QTest::addColumn<QVector<int>>("totals");
        QTest::addColumn<QString>("verdict");
        // Thirty periods of 100, 500 and 999 shares, six winners in the middle of each zone.
        QVector<int> spread;
        for (int i = 0; i < 30; ++i) {
            const int total = QVector<int>{100, 500, 999}.at(i % 3);
            spread.append((i % 5) * (total / 5) + total / 10);
        }
        QTest::newRow("uniform") << spread << QVector<int>{100, 500, 999}
                                 << QStringLiteral("最近30期落点与随机抽取无显著差异 (p=1.00)");
        // Thirty winners all in 尾巴.
        QVector<int> tail;
        for (int i = 0; i < 30; ++i)
            tail.append(QVector<int>{100, 500, 999}.at(i % 3) - i);
        QTest::newRow("all in 尾巴") << tail << QVector<int>{100, 500, 999}
                                     << QStringLiteral("最近30期落点偏离随机 (p<0.01)");
        // Ten periods, seven of them in 开头: plainly skewed, p well under 0.05.
        QTest::newRow("ten, seven in 开头")
            << QVector<int>{1, 5, 9, 12, 15, 17, 18, 30, 50, 90} << QVector<int>{100}
            << QStringLiteral("最近10期落点偏离随机 (p<0.01)");
    }
    void wording()
    {
        QFETCH(QVector<int>, positions);
        QFETCH(QVector<int>, totals);
        QFETCH(QString, verdict);
        const ZoneSignificance::Result r = ZoneSignificance::test(draws(positions, totals));
        QCOMPARE(ZoneSignificance::verdict(r), verdict);
    }

    // A p just above and below the level, with two decimals.
    void levelAndDecimals()
    {
        ZoneSignificance::Result r;
        r.periods = 20;
        r.pValue = 0.4213;
        QCOMPARE(ZoneSignificance::verdict(r),
                 QStringLiteral("最近20期落点与随机抽取无显著差异 (p=0.42)"));
        r.pValue = 0.049;
        QCOMPARE(ZoneSignificance::verdict(r), QStringLiteral("最近20期落点偏离随机 (p=0.049)"));
        r.pValue = 0.05;
        QCOMPARE(ZoneSignificance::verdict(r),
                 QStringLiteral("最近20期落点与随机抽取无显著差异 (p=0.050)"));
        r.periods = 0;
        r.pValue = -1;
        QCOMPARE(ZoneSignificance::verdict(r), QString());
    }

    // Unreadable positions are not counted as anything.
    void unreadableDrawsAreLeftOut()
    {
        const ZoneSignificance::Result r = ZoneSignificance::test(
            {Draw{0, 100}, Draw{101, 100}, Draw{3, 4}, Draw{-5, 100}, Draw{50, 100}});
        QCOMPARE(r.periods, 1);
        QVERIFY(ZoneSignificance::test({Draw{0, 0}}).pValue < 0);
    }

    // Beyond the exact limit the p-value is sampled, with a fixed seed.
    void manyPeriodsAreSampled()
    {
        QVector<int> spread, skewed;
        for (int i = 0; i < 60; ++i) {
            spread.append((i % 5) * 20 + 10);
            skewed.append(i % 2 ? 95 : 5);
        }
        const ZoneSignificance::Result even = ZoneSignificance::test(draws(spread, {100}));
        const ZoneSignificance::Result odd = ZoneSignificance::test(draws(skewed, {100}));
        QVERIFY(!even.exact);
        QVERIFY2(even.pValue > 0.5, qPrintable(QString::number(even.pValue)));
        QVERIFY2(odd.pValue < 0.01, qPrintable(QString::number(odd.pValue)));
        QCOMPARE(ZoneSignificance::test(draws(skewed, {100})).pValue, odd.pValue);
    }
};

QTEST_GUILESS_MAIN(TestZoneSignificance)
#include "tst_zonesignificance.moc"
