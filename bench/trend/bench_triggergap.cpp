// How many shares other buyers take between a "卡位" rule's trigger and the first position its
// purchase gets, with "即时卡位" off (the rule waits for the next tick) and on (it reacts on
// the watch reply). Mirasim runs at `speed` with its simulated buyers active; each round arms
// rule 1 just above the sold count shown and lets it fire once. The sold count at the trigger
// comes from the ledger, the position from Mirasim's records of the purchase:
// others = first position - 1 - sold at the trigger (when the armed period sold out before the
// cart request and Mirasim sold from the next one, its rest counts too). Figures are reported,
// not judged; a round whose rule never fires, or whose purchase Mirasim does not show, fails
// the run.
//
//   bench_triggergap [rounds=8] [speed=10]
#include "accounts/PlatformType.h"
#include "records/DashboardWindow.h"
#include "tests/support/DemoDesk.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/trend/MirasimRecords.h"
#include "trend/AutoBuyer.h"
#include "trend/BetWidget.h"
#include "trend/LedgerStore.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

Q_DECLARE_METATYPE(PurchaseOutcome)

namespace {

QTextStream out(stdout);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

QString summary(const std::vector<double> &values)
{
    if (values.empty())
        return QStringLiteral("none");
    return QStringLiteral("median %1, range %2..%3 over %4")
        .arg(median(values))
        .arg(*std::min_element(values.begin(), values.end()))
        .arg(*std::max_element(values.begin(), values.end()))
        .arg(values.size());
}

// The last attempt of the account in the ledger, once what is queued is committed.
LedgerAttempt lastAttempt(const QString &account)
{
    LedgerAttempt last;
    if (!LedgerStore::shared()->flush())
        return last;
    for (const LedgerAttempt &a : LedgerStore::readAll(LedgerStore::shared()->path())) {
        if (a.account == account)
            last = a;
    }
    return last;
}

struct Taken
{
    int firstPos = 0; // 0: none
};

// The account's first purchase in a period (by row) after `sold` shares, not counted before.
Taken firstTaken(const MirasimProcess &sim, qint64 row, qint64 uid, int sold,
                 QSet<QPair<qint64, int>> *attributed)
{
    Taken taken;
    for (const MirasimRecords::Purchase &p : MirasimRecords::purchasesOf(sim, row, uid)) {
        if (p.firstPos > sold && !attributed->contains({row, p.firstPos}) &&
            (!taken.firstPos || p.firstPos < taken.firstPos))
            taken.firstPos = p.firstPos;
    }
    if (taken.firstPos)
        attributed->insert({row, taken.firstPos});
    return taken;
}

// Rounds of rule 1 on one dashboard; `instant` is "即时卡位".
int measure(const MirasimProcess &sim, DemoDesk &desk, int type, const QString &account,
            bool instant, int rounds, QStringList *lines)
{
    DashboardWindow *dashboard = desk.openDashboard(type, account);
    if (!dashboard) {
        out << account << ": no dashboard\n";
        return rounds;
    }
    BetWidget *trend = dashboard->trendTab();
    trend->autoBuyer()->setReactOnReply(instant);
    const qint64 goods = MirasimRecords::largestGoods(sim, type);
    const qint64 uid = MirasimRecords::uidOf(sim, type, account);
    trend->goodsIdEdit()->setText(QString::number(goods));
    trend->onWatch();
    TestSupport::waitFor([&] { return trend->tracker()->canBuy() && trend->autoBuyer()->sold(); },
                         15000);
    std::vector<double> others, reactions;
    int failures = 0;
    int nextPeriod = 0; // purchases Mirasim sold from the period after the armed one
    QSet<QPair<qint64, int>> attributed;
    for (int round = 0; round < rounds; ++round) {
        TestSupport::waitFor([&] { return !trend->purchaser()->isBuying(); }, 30000);
        QSignalSpy finished(trend->purchaser(), &Purchaser::finished);
        AutoBetRule &rule = trend->autoBetRules()[0];
        rule = AutoBetRule();
        rule.enabled = true;
        rule.low = trend->autoBuyer()->sold().value_or(0) + 1;
        rule.high = 1000000;
        rule.quantity = 1;
        rule.periodsLeft = 1;
        // Armed just before the period sold out, the bound would be far up the next one: it
        // moves to just above that one's count.
        int armedPeriod = trend->tracker()->currentPeriod();
        const bool fired = TestSupport::waitFor(
            [&] {
                if (trend->tracker()->currentPeriod() != armedPeriod && !rule.fired &&
                    trend->autoBuyer()->sold()) {
                    armedPeriod = trend->tracker()->currentPeriod();
                    rule.low = *trend->autoBuyer()->sold() + 1;
                }
                return finished.size() > 0;
            },
            60000);
        if (!fired) {
            out << account << " round " << round + 1 << ": the rule never fired\n";
            ++failures;
            rule.enabled = false;
            continue;
        }
        const LedgerAttempt attempt = lastAttempt(account);
        const QMap<qint64, QJsonObject> periods = MirasimRecords::periodsOf(sim, type, goods);
        auto rowOf = [](const QJsonObject &period) {
            return MirasimProcess::number(period.value(QStringLiteral("row")));
        };
        // This round's purchase: the account's first after the count it reacted to, in the
        // period it was armed for; when that one sold out before the cart request, Mirasim
        // sells from the next period, and everyone who bought in between counts.
        const auto armed = periods.constFind(attempt.period);
        const Taken taken =
            armed == periods.constEnd()
                ? Taken()
                : firstTaken(sim, rowOf(*armed), uid, attempt.soldAtTrigger, &attributed);
        Taken next;
        if (!taken.firstPos && armed != periods.constEnd() &&
            std::next(armed) != periods.constEnd())
            next = firstTaken(sim, rowOf(*std::next(armed)), uid, 0, &attributed);
        if (attempt.rule != 1 || attempt.soldAtTrigger < 0 || (!taken.firstPos && !next.firstPos)) {
            out << account << " round " << round + 1 << ": no purchase in Mirasim's records ("
                << "rule " << attempt.rule << ", sold at trigger " << attempt.soldAtTrigger
                << ", outcome " << int(attempt.outcome) << ")\n";
            ++failures;
            continue;
        }
        if (taken.firstPos) {
            others.push_back(taken.firstPos - 1 - attempt.soldAtTrigger);
        } else {
            const int total = int(MirasimProcess::number(armed->value(QStringLiteral("total"))));
            others.push_back(total - attempt.soldAtTrigger + next.firstPos - 1);
            ++nextPeriod;
        }
        reactions.push_back(double(attempt.firstRequestMs - attempt.triggeredMs));
    }
    trend->onWatch();
    dashboard->closeDashboard();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QString platform =
        type == PlatformType::Netease ? QStringLiteral("NetEase") : QStringLiteral("Yyg");
    const QString mode = instant ? QStringLiteral("即时卡位 on") : QStringLiteral("即时卡位 off");
    QStringList list;
    for (double n : others)
        list << QString::number(n);
    const QMap<qint64, QJsonObject> periods = MirasimRecords::periodsOf(sim, type, goods, 0);
    const qint64 total =
        periods.isEmpty() ? 0
                          : MirasimProcess::number(periods.first().value(QStringLiteral("total")));
    *lines << QStringLiteral("%1 goods %2 (%3 shares a period), %4: shares others bought between "
                             "trigger and position: %5 [%6]; trigger to first request (ms): %7")
                  .arg(platform)
                  .arg(goods)
                  .arg(total)
                  .arg(mode, summary(others), list.join(QLatin1Char(' ')), summary(reactions));
    if (nextPeriod > 0)
        lines->last() += QStringLiteral("; %1 bought in the next period, the armed one sold out")
                             .arg(nextPeriod);
    *lines << QStringLiteral("RESULT %1_others_between%2_median=%3 goal=report met=%4")
                  .arg(platform.toLower(), instant ? QStringLiteral("_instant") : QString())
                  .arg(median(others))
                  .arg(failures == 0 ? QStringLiteral("n/a") : QStringLiteral("no"));
    out << lines->at(lines->size() - 2) << "\n";
    out.flush();
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MIRA_BIN_DIR"))
        qputenv("MIRA_BIN_DIR", MIRA_BIN_DIR_DEFAULT);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 8;
    const QString speed = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("10");
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    qRegisterMetaType<PurchaseOutcome>();

    MirasimProcess sim;
    if (!sim.start(11, {QStringLiteral("--speed"), speed})) {
        out << "Mirasim did not start: " << sim.errorText() << "\n";
        return 2;
    }
    sim.installHostsIni();
    DemoDesk desk;
    if (!desk.signIn()) {
        out << "sign-in failed\n";
        return 2;
    }
    out << "Mirasim at speed " << speed << ", " << rounds << " rounds each\n";
    QStringList lines;
    int failures = 0;
    for (bool instant : {false, true}) {
        failures += measure(sim, desk, PlatformType::Netease,
                            QStringLiteral("juzi_soda@mira163.test"), instant, rounds, &lines);
        failures += measure(sim, desk, PlatformType::Yyg, QStringLiteral("15800002222"), instant,
                            rounds, &lines);
    }
    for (const QString &line : lines)
        out << line << "\n";
    desk.close();
    return failures == 0 ? 0 : 1;
}
