#pragma once

// Miradesk's windows in this process against a running Mirasim, for the long runs
// of bench/trend: the demo user signed in, all six sub-accounts signed in (the one
// held for a picture code answers it, as a user would), and dashboards opened on
// signed-in sub-accounts, each ready to watch a goods item of its platform.

#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "accounts/challenge/ChallengeFlow.h"
#include "accounts/challenge/InputCheckCode.h"
#include "desk/MainWindow.h"
#include "records/DashboardWindow.h"
#include "shell/core/LogHandler.h"
#include "tests/support/DemoDesk.h"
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

namespace WatchingDesk {

// Before the QApplication: offscreen and Mirasim from `binDir`, unless the
// environment says otherwise.
inline void defaultEnvironment(const char *binDir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MIRA_BIN_DIR"))
        qputenv("MIRA_BIN_DIR", binDir);
}

// In the working folder the run has chosen: the log file and the style sheet, as
// Miradesk's entry point sets them up, and Mirasim at `speed` with its hosts.ini
// installed there. Empty when all went well, else what went wrong.
inline QString startDesk(QApplication &app, MirasimProcess &sim, const QString &speed)
{
    LogHandler::install();
    QFile qss(QStringLiteral(":/qss/my"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    if (!sim.start(7, {QStringLiteral("--speed"), speed}))
        return sim.errorText();
    sim.installHostsIni();
    return QString();
}

// "VmRSS:" or "VmHWM:" of this process, in kB.
inline qint64 statusKb(const char *field)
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

// Events only, for `ms` of wall time.
inline void runFor(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

inline QList<UserInfoListItem *> items(MainWindow *main)
{
    QList<UserInfoListItem *> out;
    for (int tab = 0; tab < 2; ++tab) {
        QListWidget *list = main->list(tab);
        for (int i = 0; i < list->count(); ++i)
            out << qobject_cast<UserInfoListItem *>(list->itemWidget(list->item(i)));
    }
    return out;
}

inline bool signedIn(const UserInfoListItem *item)
{
    return item->subAccount().uid != 0 && !item->subAccount().nickname.isEmpty();
}

// Waits for all six sub-accounts to sign in and answers the picture code of the one
// held for it. Empty when all are in, else what went wrong.
inline QString signInAll(const MirasimProcess &sim, MainWindow *main)
{
    const QString challenged = QStringLiteral("登录失败，点击处理此问题");
    if (!TestSupport::waitFor(
            [main, &challenged] {
                const QList<UserInfoListItem *> all = items(main);
                if (all.size() != 6)
                    return false;
                for (UserInfoListItem *item : all) {
                    if (!signedIn(item) && item->statusLabel()->text() != challenged)
                        return false;
                }
                return true;
            },
            60000))
        return QStringLiteral("the sub-accounts did not sign in");
    for (UserInfoListItem *item : items(main)) {
        if (signedIn(item))
            continue;
        QTest::mouseClick(item, Qt::LeftButton);
        InputCheckCode *dialog = ChallengeFlow::currentDialog();
        if (!dialog ||
            !TestSupport::waitFor([item] { return !item->challengeId().isEmpty(); }, 20000))
            return QStringLiteral("no picture code");
        const QJsonObject code =
            sim.adminGet(QStringLiteral("/admin/netease/challenge?id=") + item->challengeId());
        dialog->codeEdit()->setText(code.value(QStringLiteral("code")).toString());
        dialog->submitButton()->click();
        if (!TestSupport::waitFor([item] { return signedIn(item); }, 30000))
            return QStringLiteral("the picture code did not release the account");
    }
    return QString();
}

// In `runDir` as the working folder (config.ini, log.txt, hosts.ini, ledger.db of the run
// only): Mirasim at `speed` (startDesk), the demo user signed in through the login window and
// all six sub-accounts with him (signInAll). Empty when all went well, else what went wrong.
inline QString signedInDesk(QApplication &app, const QTemporaryDir &runDir, MirasimProcess &sim,
                            DemoDesk &desk, const QString &speed)
{
    if (!runDir.isValid() || !QDir::setCurrent(runDir.path()))
        return QStringLiteral("no working folder");
    const QString startError = startDesk(app, sim, speed);
    if (!startError.isEmpty())
        return startError;
    if (!desk.signIn(30000))
        return QStringLiteral("no main window");
    return signInAll(sim, desk.mainWindow());
}

// A dashboard and the goods item it is meant to watch (from Mirasim's catalogue).
struct Watch
{
    DashboardWindow *dashboard = nullptr;
    int type = 0;
    QJsonObject goods; // id, name, unit, total
    BetWidget *trend() const { return dashboard->trendTab(); }
    QString goodsId() const
    {
        return QString::number(qint64(goods.value(QStringLiteral("id")).toDouble()));
    }
};

// Opens up to `count` dashboards by double click on signed-in sub-accounts, the
// goods of each platform handed out in catalogue order. Empty on failure.
inline QList<Watch> openDashboards(const MirasimProcess &sim, MainWindow *main, int count)
{
    QJsonArray goods[2];
    for (int type : {int(PlatformType::Netease), int(PlatformType::Yyg)}) {
        goods[PlatformType::tabIndex(type)] = MirasimProcess::listOf(
            sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)));
    }
    QList<Watch> out;
    int nextGoods[2] = {0, 0};
    for (UserInfoListItem *item : items(main)) {
        if (out.size() == count)
            break;
        const int type = item->subAccount().type;
        const int tab = PlatformType::tabIndex(type);
        QListWidget *list = main->list(tab);
        for (int row = 0; row < list->count(); ++row) {
            if (list->itemWidget(list->item(row)) == item)
                emit list->doubleClicked(list->model()->index(row, 0));
        }
        Watch watch;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dashboard = qobject_cast<DashboardWindow *>(widget);
            bool taken = false;
            for (const Watch &other : out)
                taken = taken || other.dashboard == dashboard;
            if (dashboard && !taken)
                watch.dashboard = dashboard;
        }
        if (!watch.dashboard || nextGoods[tab] >= goods[tab].size())
            return {};
        watch.type = type;
        watch.goods = goods[tab].at(nextGoods[tab]++).toObject();
        out << watch;
    }
    return out;
}

// The watch button clicked on the goods id already entered; true once it watches.
inline bool startWatching(BetWidget *trend)
{
    trend->watchButton()->click();
    return trend->tracker()->isWatching();
}

} // namespace WatchingDesk
