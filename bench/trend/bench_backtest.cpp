// The backtest of five "卡位" rules over 10,000 drawn periods of mixed totals.
// `bench_backtest [rounds]`: the median of the rounds is judged against 50 ms when there
// are at least ten rounds; the smoke's few rounds on a busy machine only check that the
// replay is right and report the time. The RESULT line says what this run met; it exits 1
// when the replay went wrong or a judged run missed the goal.
#include "trend/Backtest.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    constexpr int kPeriods = 10000;

    std::mt19937 random(7);
    const int totals[] = {100, 299, 500, 999, 3688, 5888};
    QVector<Backtest::DrawnPeriod> drawn;
    drawn.reserve(kPeriods);
    for (int i = 0; i < kPeriods; ++i) {
        const int total = totals[i % 6];
        std::uniform_int_distribution<int> position(1, total);
        drawn.append({QString::number(301000000 + i), total, position(random), 0});
    }
    AutoBetRules rules;
    for (int i = 0; i < 5; ++i) {
        rules[size_t(i)].enabled = true;
        rules[size_t(i)].low = 20 * i;
        rules[size_t(i)].high = 20 * i + 40;
        rules[size_t(i)].quantity = 5 + i;
        rules[size_t(i)].periodsLeft = 1;
    }

    std::vector<double> ms;
    double checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QVector<Backtest::RuleResult> results = Backtest::run(rules, Backtest::usable(drawn));
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (results.size() != 5 || results.first().periodsFired != kPeriods) {
            std::printf("backtest replayed %d rules, rule 1 in %d periods\n", int(results.size()),
                        results.isEmpty() ? 0 : results.first().periodsFired);
            return 1;
        }
        checksum += results.last().profit();
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const bool judged = rounds >= 10;
    const bool met = median < 50;
    std::printf("five rules over %d periods, %d rounds: median %.2f ms, slowest %.2f ms "
                "(profit sum %.0f)\n",
                kPeriods, rounds, median, ms.back(), checksum);
    std::printf("RESULT backtest_10000_ms=%.2f goal=<50 met=%s\n", median,
                !judged ? "n/a"
                : met   ? "yes"
                        : "no");
    return !judged || met ? 0 : 1;
}
