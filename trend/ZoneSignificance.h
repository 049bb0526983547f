#pragma once

#include <QString>
#include <QVector>

// Whether the winning positions of the recent periods fall into the five zones
// as chance would put them. Zones are not of equal size (the first has one
// position less, the last takes the remainder), and every period has its own
// total, so each period has its own chance per zone. With 10 to 30 periods the
// counts are too small for the chi-square approximation: the p-value is the
// exact probability, under chance, of a Pearson statistic at least as large as
// the observed one (Monte Carlo with a fixed seed beyond kExactLimit periods).
namespace ZoneSignificance {

struct Draw
{
    int position = 0; // the winning position, 1 to total
    int total = 0;    // the period's shares
    bool operator==(const Draw &other) const
    {
        return position == other.position && total == other.total;
    }
};

struct Result
{
    int periods = 0;    // periods counted: a readable position within a total of 5 or more
    double pValue = -1; // -1 when nothing was counted
    bool exact = false; // false: Monte Carlo
};

// The exact distribution grows with the periods (about 10 ms for 20, 60 ms for 30 and
// 280 ms for 40 on a desktop core); the sampled one stays near 5 ms. The trend window
// recomputes it on the GUI thread whenever a period is drawn.
constexpr int kExactLimit = 20;
constexpr double kLevel = 0.05;

// Number of positions 1..total in zone 0..4, the same zones the chart counts.
int zoneSize(int zone, int total);
Result test(const QVector<Draw> &draws);
// "最近30期落点与随机抽取无显著差异 (p=0.42)", "最近30期落点偏离随机 (p=0.01)"; empty
// when nothing was counted.
QString verdict(const Result &result);

} // namespace ZoneSignificance
