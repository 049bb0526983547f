// How long the "下单记录" tab takes to show a day of a long ledger: `rows` attempts of one
// sub-account over 100 China days (and a tenth as many of another), then each round picks
// another day and times from the date change to the repainted table: query, first rows,
// totals and paint. Also the whole ledger unfiltered, which the model reads page by page.
//
//   bench_ledgertab [rows=100000] [rounds=10]
//
// Exits 1 when the median day, or the unfiltered ledger, takes more than 200 ms to show.
#include "records/LedgerTab.h"
#include "trend/LedgerStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kDays = 100;
const QDate kFirstDay(2026, 9, 1);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 10;
    if (rows < kDays || rounds < 1) {
        std::fprintf(stderr, "bench_ledgertab: needs at least %d rows and one round\n", kDays);
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.db"));
    LedgerStore store(path);
    if (!store.isOpen()) {
        std::fprintf(stderr, "bench_ledgertab: %s\n", qPrintable(store.errorText()));
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 firstMs = LedgerView::dayStartMs(kFirstDay);
    const qint64 spanMs = qint64(kDays) * 24 * 3600 * 1000;
    const int total = rows + rows / 10;
    for (int i = 0; i < total; ++i) {
        LedgerAttempt a;
        a.vendorUser = QStringLiteral("13800000000");
        a.account = i < rows ? QStringLiteral("alice") : QStringLiteral("bob");
        a.platform = 2;
        a.goodsId = QString::number(25000 + i % 40);
        a.goodsName = QStringLiteral("商品%1").arg(i % 40);
        a.period = 300 + i / 50;
        a.quantity = 1 + i % 9;
        a.rule = i % 6;
        a.ruleLow = 10;
        a.ruleHigh = 60;
        a.soldAtTrigger = 30;
        a.triggeredMs = firstMs + (qint64(i % rows) * spanMs) / rows;
        a.firstRequestMs = a.triggeredMs + 3;
        a.outcomeMs = a.triggeredMs + 200;
        a.outcome = LedgerAttempt::Outcome(1 + i % 4);
        a.outcomeText = QStringLiteral("文字");
        store.add(a);
    }
    if (!store.flush(600000)) {
        std::fprintf(stderr, "bench_ledgertab: the ledger was not written\n");
        return 2;
    }
    std::printf("wrote %d attempts in %lld ms\n", total, clock.elapsed());

    LedgerTab tab;
    tab.resize(966, 560);
    tab.setStore(&store);
    tab.setAccount(2, QStringLiteral("alice"));
    tab.show();
    app.processEvents();

    std::vector<double> dayMs;
    qint64 shown = 0;
    for (int round = 0; round < rounds; ++round) {
        const QDate day = kFirstDay.addDays(7 + (round * 13) % (kDays - 10));
        clock.restart();
        tab.dayEdit()->setDate(day);
        tab.repaint();
        dayMs.push_back(clock.nsecsElapsed() / 1e6);
        shown = tab.totals().attempts;
        if (tab.model()->rowCount() == 0 || shown < rows / kDays - 1) {
            std::fprintf(stderr, "bench_ledgertab: day %s showed %lld attempts\n",
                         qPrintable(day.toString(Qt::ISODate)), shown);
            return 1;
        }
    }
    clock.restart();
    tab.dayCheck()->setChecked(false);
    tab.repaint();
    const double allMs = clock.nsecsElapsed() / 1e6;
    if (tab.totals().attempts != rows) {
        std::fprintf(stderr, "bench_ledgertab: every day showed %lld of %d\n",
                     tab.totals().attempts, rows);
        return 1;
    }
    const double med = median(dayMs);
    const double worst = *std::max_element(dayMs.begin(), dayMs.end());
    std::printf("day of %lld of %d rows: median %.1f ms, max %.1f ms (goal 200 ms)\n", shown, rows,
                med, worst);
    std::printf("every day (%d rows, %d fetched): %.1f ms (goal 200 ms)\n", rows,
                tab.model()->rowCount(), allMs);
    // For scripts/bench.
    std::printf("RESULT day_shown_median_ms=%.1f goal=<=200 met=%s\n", med,
                med <= 200 ? "yes" : "no");
    std::printf("RESULT all_days_shown_ms=%.1f goal=<=200 met=%s\n", allMs,
                allMs <= 200 ? "yes" : "no");
    return med <= 200 && allMs <= 200 ? 0 : 1;
}
