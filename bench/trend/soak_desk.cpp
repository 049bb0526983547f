// A long run of Miradesk's windows against a Mirasim that misbehaves on purpose:
// the demo user's six sub-accounts signed in, five dashboards watching a goods item
// each (picked through the goods list, as a user does, so "history.ini" is written)
// and buying by "卡位" rules all the time, while the platform sites answer late, hang
// up, answer 503, send purchase steps to the sign-in page and cut bodies in half.
//
// usage: soak_desk [--seconds N] [--faults LIST] [--speed X] [--dir FOLDER] [--report FILE]
//   --seconds  length of the faulty part (default 1800)
//   --faults   Mirasim's fault list, switched on once the dashboards watch
//              (default latency=200,drop=0.03,error=0.03,login=0.02,truncate=0.03)
//   --speed    Mirasim's speed (default 10: periods sell out and draw every minute or so)
//   --dir      working folder (config.ini, win.ini, history.ini, log.txt); a temporary one
//              when not given
//   --report   where the report lines go (default standard output, shared with the log)
//
// Prints "MINUTE ..." once a minute, then "FIGURE key value" lines and one line per check,
// "CHECK <name> PASS|FAIL <detail>", and "SOAK END" last. It exits 0 once it got that far,
// whatever the checks say (scripts/soak judges); 1 when the set-up failed.
#include "bench/trend/WatchingDesk.h"
#include "shell/messages/ToastWidget.h"
#include "shell/platform/HeapTuning.h"
#include "tests/support/DemoDesk.h"
#include "trend/AutoBetWindow.h"
#include "trend/GoodsListWindow.h"
#include "trend/Purchaser.h"

#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonDocument>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

using namespace WatchingDesk;

namespace {

const char *const kDefaultFaults = "latency=200,drop=0.03,error=0.03,login=0.02,truncate=0.03";
const int kRuleMaximum = 1000000;

void fail(const QString &what)
{
    std::fprintf(stderr, "soak_desk: %s\n", qPrintable(what));
    std::exit(1);
}

// Where the report lines go: --report FILE, else standard output (which the log
// handler shares).
FILE *reportOut = stdout;

void line(const QString &text)
{
    std::fprintf(reportOut, "%s\n", qPrintable(text));
    std::fflush(reportOut);
}

int checksFailed = 0;

void check(const char *name, bool passed, const QString &detail)
{
    if (!passed)
        ++checksFailed;
    line(QStringLiteral("CHECK %1 %2 %3")
             .arg(QLatin1String(name), passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"),
                  detail));
}

// One dashboard's purchases: a start while one runs, or an outcome without a start,
// breaks the one-outcome-per-purchase promise.
struct PurchaseLedger
{
    int started = 0;
    int outcomes[4] = {0, 0, 0, 0}; // by PurchaseOutcome::Kind
    int broken = 0;
    bool running = false;

    int ended() const { return outcomes[0] + outcomes[1] + outcomes[2] + outcomes[3]; }
};

// Picks the watch's goods in the goods list (search by its name, double click on its
// row), which writes the goods id into the trend window and the pick into "history.ini".
bool pickThroughGoodsList(const Watch &watch)
{
    BetWidget *trend = watch.trend();
    trend->goodsListButton()->click();
    GoodsListWindow *window = nullptr;
    for (GoodsListWindow *candidate : trend->findChildren<GoodsListWindow *>()) {
        if (candidate->isVisible())
            window = candidate;
    }
    if (!window)
        return false;
    window->searchEdit()->setText(watch.goods.value(QStringLiteral("name")).toString());
    window->queryButton()->click();
    int row = -1;
    TestSupport::waitFor(
        [&] {
            for (int i = 0; i < window->table()->rowCount(); ++i) {
                const QTableWidgetItem *id = window->table()->item(i, 0);
                if (id && id->text() == watch.goodsId())
                    row = i;
            }
            return row >= 0;
        },
        20000);
    if (row < 0)
        return false;
    window->onTableCellDbClick(row, 0);
    return trend->goodsIdEdit()->text() == watch.goodsId();
}

// Every rule on, the widest range, one share, as many periods as the dialog allows:
// a purchase starts whenever none is running and a rule is left in the period.
bool setRules(BetWidget *trend)
{
    if (!TestSupport::waitFor([trend] { return trend->autoBetButton()->isEnabled(); }, 30000))
        return false;
    trend->autoBetButton()->click();
    AutoBetWindow *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *candidate = qobject_cast<AutoBetWindow *>(widget);
        if (candidate && candidate->isVisible())
            dialog = candidate;
    }
    if (!dialog)
        return false;
    for (int i = 0; i < 5; ++i) {
        AutoBetItem *item = dialog->item(i);
        item->enabledCheck()->setChecked(true);
        item->lowEdit()->setText(QStringLiteral("0"));
        item->highEdit()->setText(QString::number(kRuleMaximum));
        item->quantitySpin()->setValue(1);
        item->periodsSpin()->setValue(kRuleMaximum);
    }
    dialog->okButton()->click();
    const AutoBetRule &last = trend->autoBetRules()[4];
    return last.enabled && last.high == kRuleMaximum && last.periodsLeft == kRuleMaximum;
}

// Periods the chart shows as drawn, as "goods/period".
void collectDraws(const TrendTracker *tracker, QSet<QString> &draws)
{
    for (const TrendPoint &point : tracker->chart().points) {
        if (!point.buyCount.isEmpty())
            draws.insert(tracker->goodsId() + QLatin1Char('/') + point.period);
    }
}

// An ini file as Miradesk left it: readable, well-formed, holding these keys.
QString iniProblem(const QString &file, const QStringList &keys)
{
    if (!QFile::exists(file))
        return file + QStringLiteral(" missing");
    const QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return file + QStringLiteral(" status %1").arg(int(ini.status()));
    QStringList missing;
    for (const QString &key : keys) {
        if (!ini.contains(key))
            missing << key;
    }
    return missing.isEmpty() ? QString()
                             : file + QStringLiteral(" lacks ") + missing.join(QLatin1Char(' '));
}

// Toasts alive (shown or faded out: a closed toast stays until its window goes).
int toastCount()
{
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
        count += qobject_cast<ToastWidget *>(widget) != nullptr ? 1 : 0;
    return count;
}

QJsonObject money(const MirasimProcess &sim)
{
    return sim.adminGet(QStringLiteral("/admin/money"));
}

qint64 field(const QJsonObject &reply, const char *key)
{
    return MirasimProcess::number(reply.value(QLatin1String(key)));
}

} // namespace

int main(int argc, char *argv[])
{
    defaultEnvironment(MIRA_BIN_DIR_DEFAULT);
    // As Miradesk's main does, before any thread or window allocates.
    HeapTuning::apply();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("length of the faulty part"),
                                           QStringLiteral("N"), QStringLiteral("1800"));
    const QCommandLineOption faultsOption(QStringLiteral("faults"), QStringLiteral("fault list"),
                                          QStringLiteral("LIST"),
                                          QString::fromLatin1(kDefaultFaults));
    const QCommandLineOption speedOption(QStringLiteral("speed"), QStringLiteral("Mirasim speed"),
                                         QStringLiteral("X"), QStringLiteral("10"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("working folder"),
                                       QStringLiteral("FOLDER"));
    const QCommandLineOption reportOption(QStringLiteral("report"),
                                          QStringLiteral("file for the report lines"),
                                          QStringLiteral("FILE"));
    parser.addOptions({secondsOption, faultsOption, speedOption, dirOption, reportOption});
    parser.addHelpOption();
    parser.process(app);
    if (parser.isSet(reportOption)) {
        reportOut = std::fopen(QFile::encodeName(parser.value(reportOption)).constData(), "w");
        if (!reportOut)
            fail(QStringLiteral("cannot write the report file"));
    }
    const int seconds = parser.value(secondsOption).toInt();
    if (seconds < 10)
        fail(QStringLiteral("the run needs at least 10 seconds"));

    // config.ini, log.txt, win.ini, history.ini and hosts.ini of this run only.
    QTemporaryDir tempDir;
    const QString runDir = parser.isSet(dirOption) ? parser.value(dirOption) : tempDir.path();
    if (!QDir().mkpath(runDir) || !QDir::setCurrent(runDir))
        fail(QStringLiteral("no working folder"));
    for (const char *stale : {"config.ini", "win.ini", "history.ini"})
        QFile::remove(QLatin1String(stale));
    MirasimProcess sim;
    const QString startError = startDesk(app, sim, parser.value(speedOption));
    if (!startError.isEmpty())
        fail(startError);

    DemoDesk desk;
    if (!desk.signIn(30000))
        fail(QStringLiteral("no main window"));
    MainWindow *main = desk.mainWindow();
    const QString signInError = signInAll(sim, main);
    if (!signInError.isEmpty())
        fail(signInError);

    // Money enough for a long run of one-share purchases on every account.
    for (const QJsonValue &account :
         MirasimProcess::listOf(sim.adminGet(QStringLiteral("/admin/accounts")))) {
        const QJsonObject a = account.toObject();
        sim.adminPost(QStringLiteral("/admin/balance?platform=%1&account=%2&cents=1000000000")
                          .arg(a.value(QStringLiteral("platform")).toInt())
                          .arg(QString::fromLatin1(QUrl::toPercentEncoding(
                              a.value(QStringLiteral("account")).toString()))));
    }

    const QList<Watch> watches = openDashboards(sim, main, 5);
    if (watches.size() != 5)
        fail(QStringLiteral("no dashboards"));
    QVector<PurchaseLedger> ledgers(watches.size());
    QSet<QString> draws;
    QList<QPair<QString, QString>> wins; // period, goods id
    for (int i = 0; i < watches.size(); ++i) {
        const Watch &watch = watches.at(i);
        if (!pickThroughGoodsList(watch))
            fail(QStringLiteral("the goods list did not pick goods %1").arg(watch.goodsId()));
        BetWidget *trend = watch.trend();
        if (!startWatching(trend))
            fail(QStringLiteral("a dashboard does not watch"));
        PurchaseLedger *ledger = &ledgers[i];
        QObject::connect(trend->purchaser(), &Purchaser::started, trend, [ledger] {
            ++ledger->started;
            if (ledger->running)
                ++ledger->broken;
            ledger->running = true;
        });
        QObject::connect(trend->purchaser(), &Purchaser::finished, trend,
                         [ledger](const PurchaseOutcome &outcome) {
                             ++ledger->outcomes[int(outcome.kind)];
                             if (!ledger->running)
                                 ++ledger->broken;
                             ledger->running = false;
                         });
        TrendTracker *tracker = trend->tracker();
        QObject::connect(tracker, &TrendTracker::chartChanged, trend,
                         [tracker, &draws] { collectDraws(tracker, draws); });
        QObject::connect(tracker, &TrendTracker::won, trend,
                         [&wins](const QString &period, const QString &goodsId) {
                             wins.append({period, goodsId});
                         });
    }
    // The drawn periods the charts show before the run are history, not draws seen.
    runFor(3000);
    const QSet<QString> drawnBefore = draws;

    // Money before any purchase; then the rules and the faults.
    const QJsonObject moneyBefore = money(sim);
    for (const Watch &watch : watches) {
        if (!setRules(watch.trend()))
            fail(QStringLiteral("the rules were not taken"));
    }
    const QByteArray faults = "faults=" + QUrl::toPercentEncoding(parser.value(faultsOption));
    const QJsonObject faultReply = sim.adminPost(QStringLiteral("/admin/faults"), faults);
    line(QStringLiteral("FAULTS %1 -> %2")
             .arg(parser.value(faultsOption),
                  QString::fromUtf8(QJsonDocument(faultReply).toJson(QJsonDocument::Compact))));

    auto totals = [&ledgers] {
        PurchaseLedger all;
        for (const PurchaseLedger &l : ledgers) {
            all.started += l.started;
            all.broken += l.broken;
            for (int k = 0; k < 4; ++k)
                all.outcomes[k] += l.outcomes[k];
        }
        return all;
    };

    QVector<qint64> rss; // kB at the end of each minute
    QElapsedTimer soakClock;
    soakClock.start();
    for (int minute = 1; qint64(minute) * 60 <= seconds; ++minute) {
        runFor(qint64(minute) * 60000 - soakClock.elapsed());
        rss << statusKb("VmRSS:");
        const PurchaseLedger all = totals();
        line(QStringLiteral("MINUTE %1 rss_kb=%2 started=%3 ended=%4 draws=%5 wins=%6 toasts=%7 "
                            "widgets=%8")
                 .arg(minute)
                 .arg(rss.last())
                 .arg(all.started)
                 .arg(all.ended())
                 .arg((draws - drawnBefore).size())
                 .arg(wins.size())
                 .arg(toastCount())
                 .arg(QApplication::allWidgets().size()));
    }
    runFor(qint64(seconds) * 1000 - soakClock.elapsed());
    if (seconds % 60 != 0 || rss.isEmpty())
        rss << statusKb("VmRSS:");

    // Rules off; purchases still running end by their reply bound at the latest.
    for (const Watch &watch : watches)
        AutoBet::clear(watch.trend()->autoBetRules());
    TestSupport::waitFor(
        [&watches] {
            for (const Watch &watch : watches) {
                if (watch.trend()->purchaser()->isBuying())
                    return false;
            }
            return true;
        },
        Purchaser::kReplyTimeoutMs * 2);
    sim.adminPost(QStringLiteral("/admin/faults"), "faults=off");
    int stillBuying = 0;
    for (const Watch &watch : watches)
        stillBuying += watch.trend()->purchaser()->isBuying() ? 1 : 0;
    const PurchaseLedger all = totals();
    const int drawsSeen = (draws - drawnBefore).size();
    const QJsonObject moneyAfter = money(sim);
    const int toastsAtEnd = toastCount();

    desk.close();

    line(QStringLiteral("FIGURE seconds %1").arg(seconds));
    line(QStringLiteral("FIGURE purchases_started %1").arg(all.started));
    line(QStringLiteral("FIGURE purchases_ended %1").arg(all.ended()));
    line(QStringLiteral("FIGURE outcome_succeeded %1")
             .arg(all.outcomes[PurchaseOutcome::Succeeded]));
    line(QStringLiteral("FIGURE outcome_refused %1").arg(all.outcomes[PurchaseOutcome::Refused]));
    line(QStringLiteral("FIGURE outcome_transport_failed %1")
             .arg(all.outcomes[PurchaseOutcome::TransportFailed]));
    line(QStringLiteral("FIGURE outcome_unknown %1").arg(all.outcomes[PurchaseOutcome::Unknown]));
    line(QStringLiteral("FIGURE draws_seen %1").arg(drawsSeen));
    line(QStringLiteral("FIGURE wins %1").arg(wins.size()));
    line(QStringLiteral("FIGURE toasts_alive %1").arg(toastsAtEnd));
    for (int i = 0; i < rss.size(); ++i)
        line(QStringLiteral("FIGURE rss_kb_minute_%1 %2").arg(i + 1).arg(rss.at(i)));

    check("purchases_one_outcome",
          all.started > 0 && all.started == all.ended() && all.broken == 0 && stillBuying == 0,
          QStringLiteral("started=%1 ended=%2 (succeeded=%3 refused=%4 transport=%5 unknown=%6) "
                         "out_of_order=%7 still_running=%8")
              .arg(all.started)
              .arg(all.ended())
              .arg(all.outcomes[0])
              .arg(all.outcomes[1])
              .arg(all.outcomes[2])
              .arg(all.outcomes[3])
              .arg(all.broken)
              .arg(stillBuying));

    // config.ini as the login window wrote it; history.ini with every pick; win.ini with
    // every win announced (absent only when there was none).
    QStringList problems;
    const QString config = iniProblem(QStringLiteral("config.ini"),
                                      {QStringLiteral("remeber"), QStringLiteral("username")});
    if (!config.isEmpty())
        problems << config;
    QStringList picked;
    for (const Watch &watch : watches)
        picked << QStringLiteral("query%1").arg(watch.type);
    QString history = iniProblem(QStringLiteral("history.ini"), picked);
    if (history.isEmpty()) {
        const QSettings ini(QStringLiteral("history.ini"), QSettings::IniFormat);
        for (const Watch &watch : watches) {
            const QString entry = watch.goodsId() + QLatin1Char(':') +
                                  watch.goods.value(QStringLiteral("name")).toString() +
                                  QLatin1Char('|');
            if (!ini.value(QStringLiteral("query%1").arg(watch.type)).toString().contains(entry))
                history +=
                    QStringLiteral("history.ini lacks ") + watch.goodsId() + QLatin1Char(' ');
        }
    }
    if (!history.isEmpty())
        problems << history.trimmed();
    QStringList winKeys;
    for (const auto &win : wins)
        winKeys << win.first + win.second;
    if (!wins.isEmpty() || QFile::exists(QStringLiteral("win.ini"))) {
        const QString record = iniProblem(QStringLiteral("win.ini"), winKeys);
        if (!record.isEmpty())
            problems << record;
    }
    check("ini_files_intact", problems.isEmpty(),
          problems.isEmpty()
              ? QStringLiteral("config.ini history.ini (%1 picks) win.ini (%2 wins%3) parse with "
                               "their keys")
                    .arg(watches.size())
                    .arg(wins.size())
                    .arg(wins.isEmpty() ? QStringLiteral(", not written") : QString())
              : problems.join(QStringLiteral("; ")));

    // What the seeded accounts hold plus what they spent stays what they were given.
    const qint64 depositsIn = field(moneyBefore, "balanceCents") + field(moneyBefore, "spentCents");
    const qint64 heldAndSpent = field(moneyAfter, "balanceCents") + field(moneyAfter, "spentCents");
    const qint64 spent = field(moneyAfter, "spentCents") - field(moneyBefore, "spentCents");
    const qint64 shares = field(moneyAfter, "shares") - field(moneyBefore, "shares");
    const bool moneyRead = moneyBefore.contains(QStringLiteral("balanceCents")) &&
                           moneyAfter.contains(QStringLiteral("balanceCents"));
    const bool otherMoneyKept =
        field(moneyBefore, "redPackets") == field(moneyAfter, "redPackets") &&
        field(moneyBefore, "points") == field(moneyAfter, "points");
    line(QStringLiteral("FIGURE money_deposits_cents %1").arg(depositsIn));
    line(QStringLiteral("FIGURE money_balances_end_cents %1")
             .arg(field(moneyAfter, "balanceCents")));
    line(QStringLiteral("FIGURE money_spent_in_run_cents %1").arg(spent));
    line(QStringLiteral("FIGURE money_shares_in_run %1").arg(shares));
    check("money_conserved", moneyRead && depositsIn == heldAndSpent && otherMoneyKept,
          QStringLiteral("before: balances %1 + spent %2 = %3; after: balances %4 + spent %5 = %6; "
                         "spent in run %7 cents for %8 shares; red packets %9->%10, 福分 %11->%12")
              .arg(field(moneyBefore, "balanceCents"))
              .arg(field(moneyBefore, "spentCents"))
              .arg(depositsIn)
              .arg(field(moneyAfter, "balanceCents"))
              .arg(field(moneyAfter, "spentCents"))
              .arg(heldAndSpent)
              .arg(spent)
              .arg(shares)
              .arg(field(moneyBefore, "redPackets"))
              .arg(field(moneyAfter, "redPackets"))
              .arg(field(moneyBefore, "points"))
              .arg(field(moneyAfter, "points")));

    // Growth from the second minute (the first one while the run settles) to the end.
    const qint64 from = rss.size() >= 2 ? rss.at(1) : rss.first();
    const double growth = from > 0 ? 100.0 * double(rss.last() - from) / double(from) : 100.0;
    check("rss_flat", from > 0 && growth < 10.0,
          QStringLiteral("VmRSS minute %1 %2 MB -> end %3 MB: %4 % (goal < 10 %)")
              .arg(rss.size() >= 2 ? 2 : 1)
              .arg(from / 1024.0, 0, 'f', 1)
              .arg(rss.last() / 1024.0, 0, 'f', 1)
              .arg(growth, 0, 'f', 1));

    if (!sim.stop())
        line(QStringLiteral("NOTE Mirasim did not stop cleanly"));
    line(QStringLiteral("SOAK END %1 checks failed").arg(checksFailed));
    return 0;
}
