// Resident memory of Miradesk's windows over a long watch: the main window with
// the demo user's six sub-accounts signed in and five dashboards watching a goods
// item each, against a Mirasim whose clock runs ten times faster than real time,
// so periods sell out and are drawn all along.
//
// usage: bench_deskmemory [seconds]   (default 600)
//
// VmRSS (/proc/self/status) is read at a tenth of the run (one minute of the full
// run) and at its end. The goal is at most 80 MB and under 10 % growth between the
// two; the program reports, it does not judge.
#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "accounts/challenge/ChallengeFlow.h"
#include "accounts/challenge/InputCheckCode.h"
#include "desk/MainWindow.h"
#include "records/DashboardWindow.h"
#include "shell/core/LogHandler.h"
#include "signin/LoginWindow.h"
#include "tests/support/DeskOpener.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "trend/BetWidget.h"
#include "trend/TrendTracker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

const QString kChallenged = QStringLiteral("登录失败，点击处理此问题");

void fail(const char *what)
{
    std::fprintf(stderr, "bench_deskmemory: %s\n", what);
    std::exit(1);
}

// "VmRSS:" or "VmHWM:" of this process, in kB.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QList<UserInfoListItem *> items(MainWindow *main)
{
    QList<UserInfoListItem *> out;
    for (int tab = 0; tab < 2; ++tab) {
        QListWidget *list = main->list(tab);
        for (int i = 0; i < list->count(); ++i)
            out << qobject_cast<UserInfoListItem *>(list->itemWidget(list->item(i)));
    }
    return out;
}

bool signedIn(const UserInfoListItem *item)
{
    return item->subAccount().uid != 0 && !item->subAccount().nickname.isEmpty();
}

QJsonArray goodsOf(const MirasimProcess &sim, int type)
{
    const QJsonObject reply = sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type));
    for (auto it = reply.begin(); it != reply.end(); ++it) {
        if (it.value().isArray())
            return it.value().toArray();
    }
    return {};
}

void runFor(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MIRA_BIN_DIR"))
        qputenv("MIRA_BIN_DIR", MIRA_BIN_DIR_DEFAULT);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 600;
    if (seconds < 2)
        fail("the run needs at least 2 seconds");

    // config.ini, log.txt, win.ini and hosts.ini of this run only.
    QTemporaryDir runDir;
    if (!runDir.isValid() || !QDir::setCurrent(runDir.path()))
        fail("no working folder");
    LogHandler::install();
    QFile qss(QStringLiteral(":/qss/my"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));

    MirasimProcess sim;
    if (!sim.start(7, {QStringLiteral("--speed"), QStringLiteral("10")}))
        fail(qPrintable(sim.errorText()));
    sim.installHostsIni();

    LoginWindow login;
    DeskOpener desk(&login);
    login.show();
    login.accountEdit()->setText(QStringLiteral("13800138000"));
    login.passwordEdit()->setText(QStringLiteral("demo123456"));
    login.loginButton()->click();
    if (!TestSupport::waitFor([&desk] { return desk.mainWindow() != nullptr; }, 30000))
        fail("no main window");
    MainWindow *main = desk.mainWindow();

    // Every account signs in; the one held for a picture code answers it.
    if (!TestSupport::waitFor(
            [main] {
                const QList<UserInfoListItem *> all = items(main);
                if (all.size() != 6)
                    return false;
                for (UserInfoListItem *item : all) {
                    if (!signedIn(item) && item->statusLabel()->text() != kChallenged)
                        return false;
                }
                return true;
            },
            60000))
        fail("the sub-accounts did not sign in");
    for (UserInfoListItem *item : items(main)) {
        if (signedIn(item))
            continue;
        QTest::mouseClick(item, Qt::LeftButton);
        InputCheckCode *dialog = ChallengeFlow::currentDialog();
        if (!dialog ||
            !TestSupport::waitFor([item] { return !item->challengeId().isEmpty(); }, 20000))
            fail("no picture code");
        const QJsonObject code =
            sim.adminGet(QStringLiteral("/admin/netease/challenge?id=") + item->challengeId());
        dialog->codeEdit()->setText(code.value(QStringLiteral("code")).toString());
        dialog->submitButton()->click();
        if (!TestSupport::waitFor([item] { return signedIn(item); }, 30000))
            fail("the picture code did not release the account");
    }

    // Five dashboards, each watching a goods item of its platform.
    const QJsonArray goods[2] = {goodsOf(sim, PlatformType::Netease),
                                 goodsOf(sim, PlatformType::Yyg)};
    QList<DashboardWindow *> dashboards;
    QList<int> chartReplies;
    int nextGoods[2] = {0, 0};
    for (UserInfoListItem *item : items(main)) {
        if (dashboards.size() == 5)
            break;
        const int tab = PlatformType::tabIndex(item->subAccount().type);
        QListWidget *list = main->list(tab);
        for (int row = 0; row < list->count(); ++row) {
            if (list->itemWidget(list->item(row)) == item)
                emit list->doubleClicked(list->model()->index(row, 0));
        }
        DashboardWindow *opened = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dashboard = qobject_cast<DashboardWindow *>(widget);
            if (dashboard && !dashboards.contains(dashboard))
                opened = dashboard;
        }
        if (!opened || nextGoods[tab] >= goods[tab].size())
            fail("no dashboard");
        BetWidget *trend = opened->trendTab();
        const QJsonObject chosen = goods[tab].at(nextGoods[tab]++).toObject();
        trend->goodsIdEdit()->setText(
            QString::number(qint64(chosen.value(QStringLiteral("id")).toDouble())));
        trend->watchButton()->click();
        if (!trend->tracker()->isWatching())
            fail("a dashboard does not watch");
        const int index = chartReplies.size();
        chartReplies << 0;
        QObject::connect(trend->tracker(), &TrendTracker::chartChanged, trend,
                         [&chartReplies, index] { ++chartReplies[index]; });
        dashboards << opened;
    }

    const qint64 firstMark = qint64(seconds) * 100; // a tenth of the run, in ms
    runFor(firstMark);
    const qint64 first = statusKb("VmRSS:");
    runFor(qint64(seconds) * 1000 - firstMark);
    const qint64 last = statusKb("VmRSS:");
    const qint64 peak = statusKb("VmHWM:");

    QStringList replies;
    for (int count : chartReplies)
        replies << QString::number(count);
    std::fprintf(stderr,
                 "bench_deskmemory: %d s, 6 sub-accounts signed in, %d dashboards watching\n"
                 "  chart replies per dashboard: %s\n"
                 "  VmRSS at %.0f s: %.1f MB\n"
                 "  VmRSS at %d s: %.1f MB\n"
                 "  growth: %.1f %%\n"
                 "  VmHWM (peak): %.1f MB\n",
                 seconds, int(dashboards.size()), qPrintable(replies.join(QStringLiteral(" "))),
                 firstMark / 1000.0, first / 1024.0, seconds, last / 1024.0,
                 first > 0 ? 100.0 * double(last - first) / double(first) : 0.0, peak / 1024.0);

    for (DashboardWindow *dashboard : dashboards)
        dashboard->closeDashboard();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete main;
    sim.stop();
    return 0;
}
