#include "RecordScreens.h"

#include "accounts/PlatformType.h"
#include "records/BalanceRecordWidget.h"
#include "records/HistoryWidget.h"
#include "records/ProfitLedger.h"
#include "records/RankingWidget.h"
#include "records/RecordListTab.h"
#include "records/RecordTable.h"
#include "records/SetGoodsValue.h"
#include "trend/BetWidget.h"
#include "trend/GoodsListWindow.h"

#include <QLineEdit>
#include <QTableWidget>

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
    QVector<RecordsProtocol::DrawRow> draws = {
        {QStringLiteral("310000124"), drawing, QString(), drawing, drawing, true}};
    const QStringList winners = {QStringLiteral("清风徐来2016"), QStringLiteral("橘子汽水"),
                                 QStringLiteral("一元阿花姐2002"), QStringLiteral("爱笑的姑娘仔")};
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
    window->setParent(nullptr, window->windowFlags());
    QObject::connect(window, &QObject::destroyed, trend, &QObject::deleteLater);
    window->setType(PlatformType::Yyg);
    window->searchEdit()->setText(QStringLiteral("手机"));
    auto *table = window->table();
    const QStringList names = {QStringLiteral("华为手机"), QStringLiteral("小米手机"),
                               QStringLiteral("苹果 iPhone 手机")};
    for (int i = 0; i < names.size(); ++i) {
        table->insertRow(i);
        table->setItem(i, 0, new QTableWidgetItem(QString::number(20001 + i)));
        table->setItem(i, 1, new QTableWidgetItem(names.at(i)));
    }
    return window;
}

} // namespace RecordScreens
