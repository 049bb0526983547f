/*
 * Builds the record tabs, the sale-price dialog and the goods search with fixed sample rows. Most
 * functions follow one path: create the widget, give it its platform type, push rows through the
 * call or table that real data would use, then size it like a dashboard page. The ledger differs,
 * since its rows go through a real LedgerStore on a temporary file that the tab then reads. Values
 * are constants or computed from the loop index, so a screen's rows come out the same on each run.
 * The returned widget belongs to the caller, and helper objects are tied to its lifetime.
 */
#include "RecordScreens.h"

#include "accounts/PlatformType.h"
#include "records/BalanceRecordWidget.h"
#include "records/HistoryWidget.h"
#include "records/LedgerTab.h"
#include "records/LedgerView.h"
#include "records/ProfitLedger.h"
#include "records/RankingWidget.h"
#include "records/RecordListTab.h"
#include "records/RecordTable.h"
#include "records/SetGoodsValue.h"
#include "trend/BetWidget.h"
#include "trend/GoodsListWindow.h"
#include "trend/LedgerStore.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

namespace RecordScreens {
namespace {

// The tabs are pages of a 998 × 690 dashboard; alone they get its body's size.
QWidget *sized(QWidget *tab)
{
    tab->resize(986, 600);
    return tab;
}

} // namespace

QWidget *history()
{
    auto *tab = new HistoryWidget;
    tab->setType(PlatformType::Netease);
    tab->goodsIdEdit()->setText(QStringLiteral("1234"));
    const QString drawing = QStringLiteral("正在开奖...");
    // The newest period is still being drawn: its winner and number fields hold the waiting text,
    // and the last field marks it so. The finished periods below continue downwards from
    // 310000123.
    QVector<RecordsProtocol::DrawRow> draws = {
        {QStringLiteral("310000124"), drawing, QString(), drawing, drawing, true}};
    const QStringList winners = {QStringLiteral("清风徐来2016"), QStringLiteral("橘子汽水"),
                                 QStringLiteral("一元阿花姐2002"), QStringLiteral("爱笑的姑娘仔")};
    // The last text is the lucky code less 10000000: for i = 1 the code is 10000114 and the
    // position 114. Winners repeat after four rows.
    for (int i = 0; i < 9; ++i)
        draws.append({QString::number(310000123 - i), winners.at(i % 4), QString::number(3 + 7 * i),
                      QString::number(10000017 + 97 * i), QString::number(17 + 97 * i), false});
    tab->showDraws(draws);
    return sized(tab);
}

QWidget *purchases()
{
    auto *tab = new BuyRecordWidget;
    tab->setType(PlatformType::Yyg);
    // The date pattern puts i into both the hour and the minute, so i = 3 gives 13:23:00. This
    // works only while i is a single digit.
    for (int i = 0; i < 5; ++i)
        RecordTable::appendRow(
            tab->table(),
            {QString::number(20363 + i), QString::number(1315 - i),
             QStringLiteral("(第%1云)苹果 iPhone 手机").arg(1315 - i), QString::number(2 + i),
             i % 2 ? QStringLiteral("锦鲤附体") : QStringLiteral("云购小能手"),
             QStringLiteral("5288.00"), QStringLiteral("2026-12-16 1%1:2%1:00").arg(i)});
    return sized(tab);
}

QWidget *wins()
{
    auto *tab = new WinRecordWidget;
    tab->setType(PlatformType::Netease);
    // Periods step down by 7 per row, from 310000100 to 310000079, while the days run from the
    // 10th to the 13th.
    for (int i = 0; i < 4; ++i)
        RecordTable::appendRow(tab->table(),
                               {QString::number(101 + i), QString::number(310000100 - 7 * i),
                                QStringLiteral("话费充值卡 %10元").arg(i + 1),
                                QString::number(5 + i), QString::number(10000003 + i),
                                QStringLiteral("2026-12-1%1 09:30:00").arg(i)});
    return sized(tab);
}

QWidget *profit()
{
    auto *tab = new BalanceRecordWidget;
    tab->setType(PlatformType::Netease);
    // Goods 101 is added twice, once with true and once with false, so the ledger has two entries
    // under one id. The JSON object is keyed by goods id as text and has values for 101 and 2055
    // but none for 377, which puts a goods without a value in the table too.
    ProfitLedger ledger;
    ledger.add(101, QStringLiteral("话费充值卡 10元"), 6, 1, true);
    ledger.add(101, QStringLiteral("话费充值卡 10元"), 4, 1, false);
    ledger.add(2055, QStringLiteral("13.3英寸超薄笔记本电脑"), 120, 10, true);
    ledger.add(377, QStringLiteral("蓝牙耳机"), 3, 10, false);
    tab->showTable(
        ledger.table(QJsonObject{{QStringLiteral("101"), 9}, {QStringLiteral("2055"), 5000}}));
    return sized(tab);
}

QWidget *salePrice()
{
    auto *dialog = new SetGoodsValue;
    dialog->setGoodsName(QStringLiteral("13.3英寸超薄笔记本电脑"));
    dialog->priceEdit()->setText(QStringLiteral("5000"));
    return dialog;
}

QWidget *ranking()
{
    auto *tab = new RankingWidget;
    tab->setType(PlatformType::Yyg);
    const QStringList names = {QStringLiteral("晴天娃娃88"), QStringLiteral("锦鲤附体"),
                               QStringLiteral("云购小能手"), QStringLiteral("一元阿花姐2002"),
                               QStringLiteral("爱笑的姑娘仔")};
    QVector<RecordsProtocol::RankRow> rows;
    // Ranks start at 1. The third field falls 12, 10, 8, 6, 4, and the fourth is an integer
    // division, so the second row gets 617283.
    for (int i = 0; i < names.size(); ++i)
        rows.append(
            {i + 1, names.at(i), 12 - 2 * i, 1234567 / (i + 1), QString::number(1027423675 + i)});
    tab->showRanking(rows);
    return sized(tab);
}

QWidget *goodsList()
{
    // The dialog belongs to a trend window; the screen shows the dialog alone.
    auto *trend = new BetWidget;
    auto *window = new GoodsListWindow(trend);
    // The flags are passed again because setParent with a parent alone would reset them, and the
    // dialog would lose its window style.
    window->setParent(nullptr, window->windowFlags());
    // Once detached, the dialog no longer shares its parent's lifetime, so the trend widget is
    // released when the dialog is destroyed and not before.
    QObject::connect(window, &QObject::destroyed, trend, &QObject::deleteLater);
    window->setType(PlatformType::Yyg);
    window->searchEdit()->setText(QStringLiteral("手机"));
    auto *table = window->table();
    const QStringList names = {QStringLiteral("华为手机"), QStringLiteral("小米手机"),
                               QStringLiteral("苹果 iPhone 手机")};
    for (int i = 0; i < names.size(); ++i) {
        // The row must exist before its cells are set, because a QTableWidget takes no item for a
        // row it lacks.
        table->insertRow(i);
        table->setItem(i, 0, new QTableWidgetItem(QString::number(20001 + i)));
        table->setItem(i, 1, new QTableWidgetItem(names.at(i)));
    }
    return window;
}

QWidget *ledger()
{
    auto *tab = new LedgerTab;
    // A ledger file of the screen's own, gone with the tab.
    auto *dir = new QTemporaryDir;
    QObject::connect(tab, &QObject::destroyed, [dir] { delete dir; });
    // As a child of the tab, the store lives as long as the tab that shows it.
    auto *store = new LedgerStore(dir->filePath(QStringLiteral("ledger.db")), tab);
    const QDate day(2026, 12, 16);
    // Nine hours, or 32,400,000 ms, after the start of the sample day.
    const qint64 morning = LedgerView::dayStartMs(day) + 9 * 3600 * 1000;
    const QString account = QStringLiteral("15800001111");
    // What differs from attempt to attempt. The two int offsets are milliseconds, each counted
    // from the moment before it; the remaining fields of an attempt are computed from its index.
    struct Row
    {
        LedgerAttempt::Outcome outcome;
        LedgerAttempt::Settlement settlement;
        int toFirstRequest;
        int toOutcome;
        int state;
        QString text;
    };
    using O = LedgerAttempt::Outcome;
    using S = LedgerAttempt::Settlement;
    const QString bought = QStringLiteral("下单成功");
    const QString unknown = QStringLiteral("结果未知，请查看购买记录");
    const QVector<Row> rows = {
        {O::Succeeded, S::Open, 3, 85, 0, bought},
        {O::Succeeded, S::Open, 2, 132, 0, bought},
        {O::Refused, S::Open, 4, 96, 1, QStringLiteral("购物车内没有商品,请重新下单！")},
        {O::Succeeded, S::Open, 1, 74, 0, bought},
        {O::Unknown, S::Bought, 3, 30000, 0, unknown},
        {O::Succeeded, S::Open, 12, 240, 0, bought},
        {O::TransportFailed, S::Open, 2, 1480, 0, QStringLiteral("购买失败，网络连接出现问题")},
        {O::Succeeded, S::Open, 5, 64, 0, bought},
        {O::Refused, S::Open, 3, 310, 7, QStringLiteral("下单失败,错误代码：7")},
        {O::Unknown, S::Open, 6, 30000, 0, unknown},
        {O::Succeeded, S::Open, 2, 118, 0, bought},
        {O::Succeeded, S::Open, 38, 450, 0, bought},
    };
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        LedgerAttempt a;
        a.vendorUser = QStringLiteral("13800000000");
        a.account = account;
        a.platform = PlatformType::Yyg;
        // Each third attempt, starting with the first, is for goods 20363 and the others for
        // 23105. The name below uses the same test, so id and name stay paired.
        a.goodsId = i % 3 ? QStringLiteral("23105") : QStringLiteral("20363");
        a.goodsName =
            i % 3 ? QStringLiteral("小米手环2 智能运动手环") : QStringLiteral("苹果 iPhone 手机");
        a.period = 2740 + i;
        // Stays within 1 to 20: i = 3 gives 1 + 21 % 20 = 2.
        a.quantity = 1 + (i * 7) % 20;
        // Attempts 1, 5 and 9 get rule 0, and with it an empty 0 to 0 band below. The others get
        // rule 1, 2 or 3 and the band 150 to 180; i = 2 gives rule 3.
        a.rule = i % 4 == 1 ? 0 : 1 + i % 3;
        a.ruleLow = a.rule ? 150 : 0;
        a.ruleHigh = a.rule ? 180 : 0;
        // Runs from 150 to 179, so an attempt with a rule falls inside its band; i = 3 gives 150 +
        // 33 % 30 = 153.
        a.soldAtTrigger = 150 + (i * 11) % 30;
        // Attempts are seven minutes apart, so the twelfth comes 77 minutes after the first. The
        // widening to qint64 comes before the multiplication.
        a.triggeredMs = morning + qint64(i) * 7 * 60 * 1000;
        // The moments build on one another and have to be set in this order. The first attempt
        // sends 3 ms after its trigger and has its outcome 85 ms later, 88 ms in all.
        a.firstRequestMs = a.triggeredMs + row.toFirstRequest;
        a.outcomeMs = a.firstRequestMs + row.toOutcome;
        a.outcome = row.outcome;
        a.settlement = row.settlement;
        // Zero stands for not settled. Only the fifth attempt is settled, one minute after its
        // outcome.
        a.settledMs = row.settlement == S::Open ? 0 : a.outcomeMs + 60 * 1000;
        a.platformState = row.state;
        a.outcomeText = row.text;
        store->add(a);
    }
    // The rows are flushed and the day filter is set before the tab gets the store. The platform
    // and account given last have to match those written into the rows.
    store->flush();
    tab->dayEdit()->setDate(day);
    tab->dayCheck()->setChecked(true);
    tab->setStore(store);
    tab->setAccount(PlatformType::Yyg, account);
    return sized(tab);
}

} // namespace RecordScreens
