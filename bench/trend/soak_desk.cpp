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
// Halfway through the faulty part, as a user would, it turns the win sound over in the
// settings dialog (config.ini) and moves every dashboard to another goods item picked
// through the goods list (history.ini), so both files are written under the faults and
// read after them.
//
// Prints "MINUTE ..." once a minute, then "FIGURE key value" lines and one line per check,
// "CHECK <name> PASS|FAIL|SKIP <detail>", and "SOAK END" last. Exits 0 when every check
// passed (SKIP: not judged on a run this short), 1 when one failed or the set-up failed;
// only a report that reached "SOAK END" tells the two apart.
#include "accounts/AccountSession.h"
#include "bench/trend/WatchingDesk.h"
#include "desk/settings/SettingWidget.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/ConfigFile.h"
#include "shell/messages/ToastWidget.h"
#include "shell/platform/HeapTuning.h"
#include "tests/support/DemoDesk.h"
#include "trend/AutoBetWindow.h"
#include "trend/GoodsListWindow.h"
#include "trend/Purchaser.h"

#include <QCheckBox>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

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

// A check this run is too short to judge: neither passed nor failed.
void notJudged(const char *name, const QString &detail)
{
    line(QStringLiteral("CHECK %1 SKIP %2").arg(QLatin1String(name), detail));
}

// One purchase as the dashboard saw it: the goods and the period on sale when its rule
// fired, the rule, and how it ended (-1 while it runs).
struct PurchaseRecord
{
    QString goodsId;
    int period = 0;
    int rule = -1;
    int kind = -1;
};

// One dashboard's purchases: a start while one runs, or an outcome without a start,
// breaks the one-outcome-per-purchase promise.
struct PurchaseLedger
{
    int started = 0;
    int outcomes[4] = {0, 0, 0, 0}; // by PurchaseOutcome::Kind
    int broken = 0;
    bool running = false;
    std::vector<PurchaseRecord> records;
    // The rules' periods left at the end of the last tick: the one that dropped in a tick
    // is the rule that fired in it.
    std::array<int, 5> periodsLeft{};
    bool ruleUnknown = false; // the last purchase started in a tick not yet looked at

    int ended() const { return outcomes[0] + outcomes[1] + outcomes[2] + outcomes[3]; }
    void takeRules(const AutoBetRules &rules)
    {
        for (size_t i = 0; i < rules.size(); ++i)
            periodsLeft[i] = rules[i].periodsLeft;
    }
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

// Turns the win sound over in the settings dialog and closes it through its title bar,
// which stores the choices in config.ini. The new value, or -1 when the dialog did not
// come up.
int toggleWinSound(MainWindow *main)
{
    int stored = -1;
    QTimer::singleShot(0, main, [&stored] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *settings = qobject_cast<SettingWidget *>(widget);
            if (!settings || !settings->isVisible())
                continue;
            settings->audioOnBox()->setChecked(!settings->audioOnBox()->isChecked());
            stored = settings->audioOnBox()->isChecked() ? 1 : 0;
            settings->titleWidget()->closeButton()->click();
        }
    });
    main->showSettingWidget();
    return stored;
}

QJsonObject money(const MirasimProcess &sim)
{
    return sim.adminGet(QStringLiteral("/admin/money"));
}

qint64 field(const QJsonObject &reply, const char *key)
{
    return MirasimProcess::number(reply.value(QLatin1String(key)));
}

const char *const kFaultKinds[] = {"latency", "drop", "error", "login", "truncate"};

// The kinds a fault setting ("latency=200,drop=0.03,...") switches on.
QStringList faultKindsOn(const QString &setting)
{
    QStringList on;
    for (const QString &item : setting.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        if (item.section(QLatin1Char('='), 1).toDouble() > 0)
            on << key;
    }
    return on;
}

// No rule starts two purchases in one period of one goods item, and every purchase
// starts in a period the dashboard read (above 0). Empty when so, else what broke.
QString ruleProblems(const QVector<PurchaseLedger> &ledgers, int *byRule)
{
    QStringList problems;
    *byRule = 0;
    for (int d = 0; d < ledgers.size(); ++d) {
        QHash<QString, int> starts; // goods/period/rule
        for (const PurchaseRecord &r : ledgers.at(d).records) {
            if (r.rule < 0) {
                problems << QStringLiteral("dashboard %1: a purchase no rule started").arg(d + 1);
                continue;
            }
            ++*byRule;
            if (r.period <= 0)
                problems << QStringLiteral("dashboard %1: rule %2 bought in period %3 of goods %4")
                                .arg(d + 1)
                                .arg(r.rule + 1)
                                .arg(r.period)
                                .arg(r.goodsId);
            const QString key =
                QStringLiteral("%1/%2/%3").arg(r.goodsId).arg(r.period).arg(r.rule + 1);
            if (++starts[key] == 2)
                problems << QStringLiteral("dashboard %1: rule %2 bought twice in period %3 of "
                                           "goods %4")
                                .arg(d + 1)
                                .arg(r.rule + 1)
                                .arg(r.period)
                                .arg(r.goodsId);
        }
    }
    problems.removeDuplicates();
    return problems.mid(0, 6).join(QStringLiteral("; ")) +
           (problems.size() > 6 ? QStringLiteral("; %1 more").arg(problems.size() - 6) : QString());
}

// A purchase in Mirasim's records: its goods, its period and when it was made.
struct SimPurchase
{
    QString goodsId;
    int period = 0;
    qint64 boughtMs = 0;
    int firstPos = 0;
};

// What one account bought in Mirasim since `sinceMs` (simulated time), in the order it
// bought, in the periods of `goods`; `next` maps "goods/period" to the period after it.
std::vector<SimPurchase> simPurchases(const MirasimProcess &sim, int type, qint64 userRow,
                                      const QSet<QString> &goods, qint64 sinceMs,
                                      QHash<QString, int> &next)
{
    std::vector<SimPurchase> out;
    for (const QString &goodsId : goods) {
        const QJsonArray periods = MirasimProcess::listOf(
            sim.adminGet(QStringLiteral("/admin/periods?goods=%1&platform=%2&limit=100000")
                             .arg(goodsId)
                             .arg(type)));
        int previous = 0;
        for (const QJsonValue &value : periods) {
            const QJsonObject period = value.toObject();
            const int number = int(MirasimProcess::number(period.value(QStringLiteral("period"))));
            if (previous != 0)
                next.insert(goodsId + QLatin1Char('/') + QString::number(previous), number);
            previous = number;
            const qint64 drawAt = MirasimProcess::number(period.value(QStringLiteral("drawAtMs")));
            if (period.value(QStringLiteral("state")).toInt() == 2 && drawAt < sinceMs)
                continue; // drawn before the run bought anything
            const QJsonArray bought = MirasimProcess::listOf(sim.adminGet(
                QStringLiteral("/admin/purchases?period=%1")
                    .arg(MirasimProcess::number(period.value(QStringLiteral("row"))))));
            for (const QJsonValue &b : bought) {
                const QJsonObject purchase = b.toObject();
                const qint64 at =
                    MirasimProcess::number(purchase.value(QStringLiteral("boughtMs")));
                if (MirasimProcess::number(purchase.value(QStringLiteral("userRow"))) != userRow ||
                    at < sinceMs)
                    continue;
                out.push_back(
                    {goodsId, number, at,
                     int(MirasimProcess::number(purchase.value(QStringLiteral("firstPos"))))});
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const SimPurchase &a, const SimPurchase &b) {
        return a.boughtMs != b.boughtMs ? a.boughtMs < b.boughtMs : a.firstPos < b.firstPos;
    });
    return out;
}

// One account's purchases held against Mirasim's records of it, in order (a dashboard
// buys one at a time): a success is exactly one purchase there, an unknown outcome none
// or one, a refusal or a transport failure none; and every purchase there is one of
// those. A purchase matches in the period the dashboard saw on sale or the one after it
// (the platform passes a purchase on when the period fills meanwhile).
struct Reconciled
{
    bool consistent = false;
    int unknownBought = 0;
    int unknownNotBought = 0;
    QString problem;
};

Reconciled reconcile(const std::vector<PurchaseRecord> &desk, const std::vector<SimPurchase> &sim,
                     const QHash<QString, int> &next)
{
    const size_t n = desk.size();
    const size_t m = sim.size();
    auto matches = [&](size_t i, size_t j) {
        const PurchaseRecord &d = desk[i];
        const SimPurchase &p = sim[j];
        if (d.goodsId != p.goodsId || d.period <= 0)
            return false;
        return p.period == d.period ||
               p.period == next.value(d.goodsId + QLatin1Char('/') + QString::number(d.period), -1);
    };
    // reach[i][j]: the first i desk purchases account for exactly the first j of Mirasim's.
    std::vector<std::vector<char>> reach(n + 1, std::vector<char>(m + 1, 0));
    reach[0][0] = 1;
    for (size_t i = 0; i < n; ++i) {
        const int kind = desk[i].kind;
        for (size_t j = 0; j <= m; ++j) {
            if (!reach[i][j])
                continue;
            const bool canBuy =
                kind == PurchaseOutcome::Succeeded || kind == PurchaseOutcome::Unknown || kind < 0;
            const bool canMiss = kind != PurchaseOutcome::Succeeded;
            if (canMiss)
                reach[i + 1][j] = 1;
            if (canBuy && j < m && matches(i, j))
                reach[i + 1][j + 1] = 1;
        }
    }
    Reconciled result;
    result.consistent = reach[n][m] != 0;
    if (!result.consistent) {
        size_t stuck = 0;
        size_t used = 0;
        for (size_t i = 0; i <= n; ++i)
            for (size_t j = 0; j <= m; ++j)
                if (reach[i][j]) {
                    stuck = i;
                    used = j;
                }
        if (stuck < n) {
            const PurchaseRecord &d = desk[stuck];
            result.problem =
                QStringLiteral("purchase %1 of %2 (goods %3 period %4, outcome %5) is not in "
                               "Mirasim's records")
                    .arg(stuck + 1)
                    .arg(n)
                    .arg(d.goodsId)
                    .arg(d.period)
                    .arg(d.kind);
        } else {
            const SimPurchase &p = sim[used];
            result.problem = QStringLiteral("Mirasim holds %1 purchase(s) no success or unknown "
                                            "outcome explains, first goods %2 period %3")
                                 .arg(m - used)
                                 .arg(p.goodsId)
                                 .arg(p.period);
        }
        return result;
    }
    // Walk back for how the unknown outcomes turned out.
    size_t j = m;
    for (size_t i = n; i > 0; --i) {
        const int kind = desk[i - 1].kind;
        const bool canBuy =
            kind == PurchaseOutcome::Succeeded || kind == PurchaseOutcome::Unknown || kind < 0;
        const bool bought = canBuy && j > 0 && reach[i - 1][j - 1] && matches(i - 1, j - 1) &&
                            !(kind != PurchaseOutcome::Succeeded && reach[i - 1][j]);
        if (kind != PurchaseOutcome::Succeeded && canBuy)
            ++(bought ? result.unknownBought : result.unknownNotBought);
        if (bought)
            --j;
    }
    return result;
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

    QList<Watch> watches = openDashboards(sim, main, 5);
    if (watches.size() != 5)
        fail(QStringLiteral("no dashboards"));
    // The goods each platform offers, and those taken by a dashboard.
    QJsonArray catalogue[2];
    for (int type : {int(PlatformType::Netease), int(PlatformType::Yyg)})
        catalogue[PlatformType::tabIndex(type)] = MirasimProcess::listOf(
            sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)));
    QSet<QString> goodsTaken;
    for (const Watch &watch : watches)
        goodsTaken << watch.goodsId();
    QVector<PurchaseLedger> ledgers(watches.size());
    QVector<QSet<QString>> goodsWatched(watches.size());
    QSet<QString> draws;
    QList<QPair<QString, QString>> wins; // period, goods id
    for (int i = 0; i < watches.size(); ++i) {
        const Watch &watch = watches.at(i);
        if (!pickThroughGoodsList(watch))
            fail(QStringLiteral("the goods list did not pick goods %1").arg(watch.goodsId()));
        goodsWatched[i] << watch.goodsId();
        BetWidget *trend = watch.trend();
        if (!startWatching(trend))
            fail(QStringLiteral("a dashboard does not watch"));
        PurchaseLedger *ledger = &ledgers[i];
        TrendTracker *tracker = trend->tracker();
        QObject::connect(trend->purchaser(), &Purchaser::started, trend, [ledger, tracker] {
            ++ledger->started;
            if (ledger->running)
                ++ledger->broken;
            ledger->running = true;
            ledger->records.push_back({tracker->goodsId(), tracker->currentPeriod(), -1, -1});
            ledger->ruleUnknown = true;
        });
        QObject::connect(trend->purchaser(), &Purchaser::finished, trend,
                         [ledger](const PurchaseOutcome &outcome) {
                             ++ledger->outcomes[int(outcome.kind)];
                             if (!ledger->running)
                                 ++ledger->broken;
                             ledger->running = false;
                             if (!ledger->records.empty())
                                 ledger->records.back().kind = int(outcome.kind);
                         });
        // After the dashboard's own handler of the tick (connected when it was made):
        // the rule that fired in this tick started the purchase that began in it.
        QObject::connect(tracker, &TrendTracker::autoBetTick, trend, [ledger, trend] {
            const AutoBetRules &rules = trend->autoBetRules();
            int fired = -1;
            for (size_t r = 0; r < rules.size(); ++r) {
                if (rules[r].periodsLeft < ledger->periodsLeft[r])
                    fired = int(r);
            }
            if (ledger->ruleUnknown && !ledger->records.empty())
                ledger->records.back().rule = fired;
            ledger->ruleUnknown = false;
            ledger->takeRules(rules);
        });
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

    // Money and the simulated time before any purchase; then the rules and the faults.
    const QJsonObject moneyBefore = money(sim);
    const qint64 simStartMs = field(sim.adminGet(QStringLiteral("/admin/status")), "simTimeMs");
    for (int i = 0; i < watches.size(); ++i) {
        if (!setRules(watches.at(i).trend()))
            fail(QStringLiteral("the rules were not taken"));
        ledgers[i].takeRules(watches.at(i).trend()->autoBetRules());
    }
    // Each sub-account's last sign-in as its session reports it: a sign-in cut in
    // transport must be followed by one that gets through, by retry or upkeep.
    enum class SignIn
    {
        In,
        Cut,
        Held,  // refused by the platform (a picture code): the user's turn
        Asked, // started by this run and not through yet
    };
    QHash<AccountSession *, SignIn> lastSignIn;
    int signInsCut = 0;
    for (UserInfoListItem *item : items(main)) {
        AccountSession *session = item->session();
        lastSignIn.insert(session, SignIn::In);
        QObject::connect(session, &AccountSession::profileRead, session,
                         [&lastSignIn, session] { lastSignIn[session] = SignIn::In; });
        QObject::connect(session, &AccountSession::signInRetryScheduled, session,
                         [&lastSignIn, &signInsCut, session] {
                             lastSignIn[session] = SignIn::Cut;
                             ++signInsCut;
                         });
        QObject::connect(session, &AccountSession::signInFailed, session,
                         [&lastSignIn, session] { lastSignIn[session] = SignIn::Held; });
    }

    const QJsonObject countsBefore = sim.adminGet(QStringLiteral("/admin/faults"));
    const QDateTime faultsOn = QDateTime::currentDateTime();
    const QByteArray faults = "faults=" + QUrl::toPercentEncoding(parser.value(faultsOption));
    const QJsonObject faultReply = sim.adminPost(QStringLiteral("/admin/faults"), faults);
    line(QStringLiteral("FAULTS %1 -> %2")
             .arg(parser.value(faultsOption),
                  QString::fromUtf8(QJsonDocument(faultReply).toJson(QJsonDocument::Compact))));
    const QStringList kindsOn = faultKindsOn(faultReply.value(QStringLiteral("faults")).toString());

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
    auto waitIdle = [&watches] {
        return TestSupport::waitFor(
            [&watches] {
                for (const Watch &watch : watches) {
                    if (watch.trend()->purchaser()->isBuying())
                        return false;
                }
                return true;
            },
            Purchaser::kReplyTimeoutMs * 2);
    };

    // Halfway: the win sound turned over, every sub-account signed in again (NetEase
    // accounts have no upkeep, so only this puts their sign-in under the faults), every
    // dashboard on another goods item.
    int soundStored = -1;
    auto switchGoods = [&] {
        soundStored = toggleWinSound(main);
        // Through only when the session says so: a cut it never reports stays out.
        for (UserInfoListItem *item : items(main)) {
            lastSignIn[item->session()] = SignIn::Asked;
            item->session()->platformLogin();
        }
        for (int i = 0; i < watches.size(); ++i) {
            Watch &watch = watches[i];
            BetWidget *trend = watch.trend();
            AutoBet::clear(trend->autoBetRules());
            ledgers[i].takeRules(trend->autoBetRules());
        }
        waitIdle();
        for (int i = 0; i < watches.size(); ++i) {
            Watch &watch = watches[i];
            BetWidget *trend = watch.trend();
            const int tab = PlatformType::tabIndex(watch.type);
            for (const QJsonValue &candidate : catalogue[tab]) {
                const QJsonObject goods = candidate.toObject();
                const QString id =
                    QString::number(qint64(goods.value(QStringLiteral("id")).toDouble()));
                if (goodsTaken.contains(id))
                    continue;
                goodsTaken << id;
                watch.goods = goods;
                break;
            }
            trend->watchButton()->click(); // stop
            if (trend->tracker()->isWatching())
                fail(QStringLiteral("a dashboard does not stop watching"));
            // The goods list searches under the faults: a user tries again.
            bool picked = false;
            for (int attempt = 0; attempt < 5 && !picked; ++attempt)
                picked = pickThroughGoodsList(watch);
            if (!picked)
                fail(QStringLiteral("the goods list did not pick goods %1").arg(watch.goodsId()));
            goodsWatched[i] << watch.goodsId();
            if (!startWatching(trend) || !setRules(trend))
                fail(QStringLiteral("dashboard %1 does not buy goods %2 by rule")
                         .arg(i + 1)
                         .arg(watch.goodsId()));
            ledgers[i].takeRules(trend->autoBetRules());
        }
        line(QStringLiteral("SWITCH win sound %1, dashboards on goods %2")
                 .arg(soundStored)
                 .arg([&watches] {
                     QStringList ids;
                     for (const Watch &watch : watches)
                         ids << watch.goodsId();
                     return ids.join(QLatin1Char(' '));
                 }()));
    };

    QVector<qint64> rss; // kB at the end of each minute
    QElapsedTimer soakClock;
    soakClock.start();
    const qint64 switchAtMs = qint64(seconds) * 500;
    bool switched = false;
    auto runUntil = [&](qint64 ms) {
        if (!switched && ms >= switchAtMs) {
            runFor(switchAtMs - soakClock.elapsed());
            switchGoods();
            switched = true;
        }
        runFor(ms - soakClock.elapsed());
    };
    for (int minute = 1; qint64(minute) * 60 <= seconds; ++minute) {
        runUntil(qint64(minute) * 60000);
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
    runUntil(qint64(seconds) * 1000);
    if (seconds % 60 != 0 || rss.isEmpty())
        rss << statusKb("VmRSS:");

    // Rules off; purchases still running end by their reply bound at the latest.
    for (const Watch &watch : watches)
        AutoBet::clear(watch.trend()->autoBetRules());
    waitIdle();
    const QJsonObject countsAfter = sim.adminGet(QStringLiteral("/admin/faults"));
    sim.adminPost(QStringLiteral("/admin/faults"), "faults=off");
    int stillBuying = 0;
    for (const Watch &watch : watches)
        stillBuying += watch.trend()->purchaser()->isBuying() ? 1 : 0;
    const PurchaseLedger all = totals();
    const int drawsSeen = (draws - drawnBefore).size();
    const QJsonObject moneyAfter = money(sim);
    const int toastsAtEnd = toastCount();

    // Mirasim's records of what each dashboard's account bought in the run.
    QHash<QString, qint64> accountRows; // "type/account"
    for (const QJsonValue &value :
         MirasimProcess::listOf(sim.adminGet(QStringLiteral("/admin/accounts")))) {
        const QJsonObject a = value.toObject();
        accountRows.insert(QStringLiteral("%1/%2")
                               .arg(a.value(QStringLiteral("platform")).toInt())
                               .arg(a.value(QStringLiteral("account")).toString()),
                           MirasimProcess::number(a.value(QStringLiteral("row"))));
    }
    QStringList mismatches;
    int simBought = 0;
    int unknownBought = 0;
    int unknownNotBought = 0;
    for (int i = 0; i < watches.size(); ++i) {
        const Watch &watch = watches.at(i);
        const qint64 row = accountRows.value(
            QStringLiteral("%1/%2").arg(watch.type).arg(watch.dashboard->account().account), -1);
        QHash<QString, int> next;
        const std::vector<SimPurchase> bought =
            simPurchases(sim, watch.type, row, goodsWatched.at(i), simStartMs, next);
        simBought += int(bought.size());
        const Reconciled r = reconcile(ledgers.at(i).records, bought, next);
        unknownBought += r.unknownBought;
        unknownNotBought += r.unknownNotBought;
        if (row < 0)
            mismatches << QStringLiteral("dashboard %1: no account in Mirasim").arg(i + 1);
        else if (!r.consistent)
            mismatches << QStringLiteral("dashboard %1: %2").arg(i + 1).arg(r.problem);
    }
    int byRule = 0;
    const QString ruleProblem = ruleProblems(ledgers, &byRule);

    // A sub-account cut off in transport signs in again by itself, within its longest
    // retry delay; only a picture code waits for the user.
    const QString challenged = QStringLiteral("登录失败，点击处理此问题");
    QStringList notSignedIn;
    QElapsedTimer signInClock;
    signInClock.start();
    const bool accountsBack = TestSupport::waitFor(
        [main, &challenged, &notSignedIn, &lastSignIn] {
            notSignedIn.clear();
            for (UserInfoListItem *item : items(main)) {
                const SignIn last = lastSignIn.value(item->session(), SignIn::Cut);
                const bool held = last == SignIn::Held && item->statusLabel()->text() == challenged;
                if (!held && (last != SignIn::In || !signedIn(item)))
                    notSignedIn << QStringLiteral("%1 \"%2\"%3")
                                       .arg(item->subAccount().account, item->statusLabel()->text(),
                                            last == SignIn::Cut
                                                ? QStringLiteral(" (last sign-in cut)")
                                            : last == SignIn::Asked
                                                ? QStringLiteral(" (sign-in asked halfway never "
                                                                 "got through)")
                                                : QString());
            }
            return notSignedIn.isEmpty();
        },
        AccountSession::retryDelayMs(64) + 30000);
    const qint64 signInWaitMs = signInClock.elapsed();
    const int accountCount = items(main).size();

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
    line(QStringLiteral("FIGURE unknown_bought %1").arg(unknownBought));
    line(QStringLiteral("FIGURE unknown_not_bought %1").arg(unknownNotBought));
    line(QStringLiteral("FIGURE mirasim_purchases %1").arg(simBought));
    line(QStringLiteral("FIGURE draws_seen %1").arg(drawsSeen));
    line(QStringLiteral("FIGURE wins %1").arg(wins.size()));
    line(QStringLiteral("FIGURE toasts_alive %1").arg(toastsAtEnd));
    const QJsonObject injectedBefore = countsBefore.value(QStringLiteral("injected")).toObject();
    const QJsonObject injectedAfter = countsAfter.value(QStringLiteral("injected")).toObject();
    QStringList faultCounts;
    QStringList silent;
    for (const char *kind : kFaultKinds) {
        const QString key = QLatin1String(kind);
        const qint64 n = MirasimProcess::number(injectedAfter.value(key)) -
                         MirasimProcess::number(injectedBefore.value(key));
        line(QStringLiteral("FIGURE faults_%1 %2").arg(key).arg(n));
        faultCounts << QStringLiteral("%1=%2").arg(key).arg(n);
        if (kindsOn.contains(key) && n <= 0)
            silent << key;
    }
    for (int i = 0; i < rss.size(); ++i)
        line(QStringLiteral("FIGURE rss_kb_minute_%1 %2").arg(i + 1).arg(rss.at(i)));

    check("faults_fired",
          countsAfter.contains(QStringLiteral("injected")) && !kindsOn.isEmpty() &&
              silent.isEmpty(),
          QStringLiteral("Mirasim injected %1 (switched on: %2)%3")
              .arg(faultCounts.join(QLatin1Char(' ')), kindsOn.join(QLatin1Char(' ')),
                   silent.isEmpty()
                       ? QString()
                       : QStringLiteral("; never fired: ") + silent.join(QLatin1Char(' '))));

    check("accounts_signed_in", accountsBack && accountCount == 6,
          accountsBack ? QStringLiteral("all six sub-accounts in (or held for a picture code) "
                                        "%1 ms after the faults; %2 sign-ins were cut")
                             .arg(signInWaitMs)
                             .arg(signInsCut)
                       : QStringLiteral("still out after the faults: ") +
                             notSignedIn.join(QStringLiteral(", ")));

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

    check("rule_once_per_period", byRule > 0 && ruleProblem.isEmpty(),
          ruleProblem.isEmpty()
              ? QStringLiteral("%1 purchases by rule, none twice in one period by one rule")
                    .arg(byRule)
              : ruleProblem);

    check("purchases_match_mirasim", all.started > 0 && mismatches.isEmpty(),
          QStringLiteral("%1 succeeded, Mirasim holds %2 purchases of these accounts; unknown "
                         "outcomes of the dashboards that agree with it: %3 bought, %4 not "
                         "bought%5")
              .arg(all.outcomes[PurchaseOutcome::Succeeded])
              .arg(simBought)
              .arg(unknownBought)
              .arg(unknownNotBought)
              .arg(mismatches.isEmpty()
                       ? QString()
                       : QStringLiteral("; ") + mismatches.join(QStringLiteral("; "))));

    // config.ini and history.ini as the windows wrote them during the faults, read now;
    // win.ini with every win announced (absent only when there was none).
    QStringList problems;
    auto writtenUnderFaults = [&problems, &faultsOn](const QString &file) {
        const QFileInfo info(file);
        if (info.exists() && info.lastModified() < faultsOn)
            problems << file + QStringLiteral(" not written since the faults came on");
    };
    const QString config =
        iniProblem(QStringLiteral("config.ini"),
                   {ConfigFile::kRemember, ConfigFile::kUsername, ConfigFile::kAudioOn});
    if (!config.isEmpty()) {
        problems << config;
    } else {
        writtenUnderFaults(QStringLiteral("config.ini"));
        const QSettings ini(QStringLiteral("config.ini"), QSettings::IniFormat);
        if (soundStored < 0 || ConfigFile::audioOn(ini) != (soundStored == 1))
            problems << QStringLiteral("config.ini does not hold the win sound set (%1)")
                            .arg(soundStored);
    }
    QStringList picked;
    for (const Watch &watch : watches)
        picked << QStringLiteral("query%1").arg(watch.type);
    QString history = iniProblem(QStringLiteral("history.ini"), picked);
    int picks = 0;
    if (history.isEmpty()) {
        writtenUnderFaults(QStringLiteral("history.ini"));
        const QSettings ini(QStringLiteral("history.ini"), QSettings::IniFormat);
        for (int i = 0; i < watches.size(); ++i) {
            const int type = watches.at(i).type;
            const QString stored = ini.value(QStringLiteral("query%1").arg(type)).toString();
            for (const QJsonValue &candidate : catalogue[PlatformType::tabIndex(type)]) {
                const QJsonObject goods = candidate.toObject();
                const QString id =
                    QString::number(qint64(goods.value(QStringLiteral("id")).toDouble()));
                if (!goodsWatched.at(i).contains(id))
                    continue;
                ++picks;
                const QString entry = id + QLatin1Char(':') +
                                      goods.value(QStringLiteral("name")).toString() +
                                      QLatin1Char('|');
                if (!stored.contains(entry))
                    history += QStringLiteral("history.ini lacks ") + id + QLatin1Char(' ');
            }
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
    check("ini_files_intact", problems.isEmpty() && switched,
          problems.isEmpty()
              ? QStringLiteral("config.ini (win sound %1) and history.ini (%2 picks) written "
                               "under the faults and read after them; win.ini (%3 wins%4) "
                               "parses with its keys")
                    .arg(soundStored)
                    .arg(picks)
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

    // Growth from the second minute (the first one while the run settles) to the end,
    // judged only when that spans ten minutes: a slow leak hides in a shorter span.
    const int kRssSpanMinutes = 10;
    const qint64 from = rss.size() >= 2 ? rss.at(1) : rss.first();
    const double growth = from > 0 ? 100.0 * double(rss.last() - from) / double(from) : 100.0;
    const QString rssDetail = QStringLiteral("VmRSS minute %1 %2 MB -> end %3 MB: %4 % (goal < 10 "
                                             "% over at least %5 minutes)")
                                  .arg(rss.size() >= 2 ? 2 : 1)
                                  .arg(from / 1024.0, 0, 'f', 1)
                                  .arg(rss.last() / 1024.0, 0, 'f', 1)
                                  .arg(growth, 0, 'f', 1)
                                  .arg(kRssSpanMinutes);
    if (seconds < (2 + kRssSpanMinutes) * 60)
        notJudged("rss_flat", QStringLiteral("not judged: the span from minute 2 is under %1 "
                                             "minutes; ")
                                      .arg(kRssSpanMinutes) +
                                  rssDetail);
    else
        check("rss_flat", from > 0 && growth < 10.0, rssDetail);

    if (!sim.stop())
        line(QStringLiteral("NOTE Mirasim did not stop cleanly"));
    line(QStringLiteral("SOAK END %1 checks failed").arg(checksFailed));
    return checksFailed == 0 ? 0 : 1;
}
