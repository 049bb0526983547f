/*
 * Tests whether winning positions fall into the five zones as chance predicts, and words the
 * outcome. test() drops unusable draws, sums the per-period zone chances into expected counts and
 * compares these with the observed counts by a Pearson statistic. The probability of a statistic
 * at least that large comes from the full distribution for few periods and from seeded simulation
 * for more. zoneSize() and TrendProtocol::zoneOf() must agree on the zone bounds, since one yields
 * the chances and the other the counts.
 */
#include "trend/ZoneSignificance.h"

#include "trend/TrendProtocol.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <random>
#include <unordered_map>

namespace ZoneSignificance {

namespace {

using ZoneChances = std::array<double, 5>;
using Counts = std::array<int, 5>;

ZoneChances chancesOf(int total)
{
    ZoneChances chances{};
    for (int zone = 0; zone < 5; ++zone)
        chances[size_t(zone)] = double(zoneSize(zone, total)) / total;
    return chances;
}

double pearson(const Counts &observed, const ZoneChances &expected)
{
    double statistic = 0;
    for (size_t zone = 0; zone < 5; ++zone) {
        // When every total is 5 the first zone holds no position, so its expected count is 0 and
        // must not be divided by.
        if (expected[zone] <= 0)
            continue;
        const double d = observed[zone] - expected[zone];
        statistic += d * d / expected[zone];
    }
    return statistic;
}

// Counts packed into one integer, base (periods + 1).
std::uint64_t pack(const Counts &counts, int base)
{
    // The base exceeds the largest possible count, so keys are unique; 20 periods need at most
    // 21^5 = 4,084,101 keys, far inside 64 bits.
    std::uint64_t key = 0;
    for (int count : counts)
        key = key * std::uint64_t(base) + std::uint64_t(count);
    return key;
}

Counts unpack(std::uint64_t key, int base)
{
    Counts counts{};
    // The last zone was packed last and sits in the lowest digit, so it comes out first.
    for (int zone = 4; zone >= 0; --zone) {
        counts[size_t(zone)] = int(key % std::uint64_t(base));
        key /= std::uint64_t(base);
    }
    return counts;
}

// Every period adds one position to one zone; the distribution of the five
// counts is built period by period.
double exactTail(const QVector<ZoneChances> &periods, const ZoneChances &expected, double observed)
{
    const int base = periods.size() + 1;
    std::unordered_map<std::uint64_t, double> now{{0, 1.0}};
    for (const ZoneChances &chances : periods) {
        std::unordered_map<std::uint64_t, double> next;
        next.reserve(now.size() * 2);
        for (const auto &[key, probability] : now) {
            Counts counts = unpack(key, base);
            for (size_t zone = 0; zone < 5; ++zone) {
                if (chances[zone] <= 0)
                    continue;
                ++counts[zone];
                // Different orders that lead to the same counts add up under one key, which keeps
                // the map far below 5^periods entries.
                next[pack(counts, base)] += probability * chances[zone];
                --counts[zone];
            }
        }
        now.swap(next);
    }
    // Statistics equal to the observed one up to rounding count as "at least".
    const double threshold = observed - 1e-9 * qMax(1.0, observed);
    double tail = 0;
    for (const auto &[key, probability] : now) {
        if (pearson(unpack(key, base), expected) >= threshold)
            tail += probability;
    }
    return qMin(1.0, tail);
}

double monteCarloTail(const QVector<Draw> &draws, const ZoneChances &expected, double observed)
{
    constexpr int kRounds = 20000;
    // Seeded anew on each call, so the same draws give the same p-value again.
    std::mt19937_64 random(20261216);
    const double threshold = observed - 1e-9 * qMax(1.0, observed);
    int atLeast = 0;
    for (int round = 0; round < kRounds; ++round) {
        Counts counts{};
        for (const Draw &draw : draws) {
            std::uniform_int_distribution<int> position(1, draw.total);
            ++counts[size_t(TrendProtocol::zoneOf(position(random), draw.total))];
        }
        if (pearson(counts, expected) >= threshold)
            ++atLeast;
    }
    // Counting the observed outcome as one more round keeps the estimate above 0: without a hit it
    // is 1/20001.
    return double(atLeast + 1) / double(kRounds + 1);
}

} // namespace

int zoneSize(int zone, int total)
{
    const int width = total / 5;
    if (width == 0 || zone < 0 || zone > 4)
        return 0;
    // Positions start at 1, so the first zone is one short. A total of 23 has width 4 and zones of
    // 3, 4, 4, 4 and 8.
    const int first = qMax(1, zone * width);
    const int last = zone == 4 ? total : (zone + 1) * width - 1;
    return qMax(0, last - first + 1);
}

Result test(const QVector<Draw> &draws)
{
    QVector<Draw> counted;
    for (const Draw &draw : draws) {
        // Below a total of 5 the zone width is 0 and no zone would have a chance.
        if (draw.total >= 5 && draw.position >= 1 && draw.position <= draw.total)
            counted.append(draw);
    }
    Result result;
    result.periods = counted.size();
    if (counted.isEmpty())
        return result;

    QVector<ZoneChances> chances;
    ZoneChances expected{};
    Counts observed{};
    for (const Draw &draw : counted) {
        chances.append(chancesOf(draw.total));
        for (size_t zone = 0; zone < 5; ++zone)
            expected[zone] += chances.last()[zone];
        ++observed[size_t(TrendProtocol::zoneOf(draw.position, draw.total))];
    }
    const double statistic = pearson(observed, expected);
    result.exact = counted.size() <= kExactLimit;
    result.pValue = result.exact ? exactTail(chances, expected, statistic)
                                 : monteCarloTail(counted, expected, statistic);
    return result;
}

QString verdict(const Result &result)
{
    if (result.periods == 0 || result.pValue < 0)
        return QString();
    // Near the level a third decimal keeps 0.049 from reading as 0.05.
    const int decimals = result.pValue < 0.1 ? 3 : 2;
    // Shown as a bound, since three decimals would print 0.0004 as 0.000.
    const QString p = result.pValue < 0.01
                          ? QStringLiteral("p<0.01")
                          : QStringLiteral("p=%1").arg(result.pValue, 0, 'f', decimals);
    if (result.pValue < kLevel)
        return QStringLiteral("最近%1期落点偏离随机 (%2)").arg(result.periods).arg(p);
    return QStringLiteral("最近%1期落点与随机抽取无显著差异 (%2)").arg(result.periods).arg(p);
}

} // namespace ZoneSignificance
