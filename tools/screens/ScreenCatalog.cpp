#include "ScreenCatalog.h"

#include "AccountScreens.h"
#include "RecordScreens.h"
#include "ResourceSheet.h"
#include "ShellScreens.h"
#include "TrendScreens.h"
#include "desk/settings/SettingWidget.h"
#include "signin/LoginWindow.h"
#include "signin/registration/RegAndModifyWindow.h"
#include "signin/registration/ResetPasswdWindow.h"

// Each window gets one line here; its sample set-up lives beside its subsystem's other screens.
const std::vector<Screen> &screenCatalog()
{
    static const std::vector<Screen> screens = {
        {QStringLiteral("resources"), ResourceSheet::build},
        {QStringLiteral("chrome_dialog"), ShellScreens::chromeDialog},
        {QStringLiteral("chrome_dialog_light"), ShellScreens::lightChromeDialog},
        {QStringLiteral("msgbox_question"), ShellScreens::questionBox},
        {QStringLiteral("msgbox_notice"), ShellScreens::noticeBox},
        {QStringLiteral("toast"), ShellScreens::toast},
        {QStringLiteral("busy_panel"), ShellScreens::busyPanel},
        {QStringLiteral("loading"), ShellScreens::loading},
        {QStringLiteral("add_account"), AccountScreens::addAccountWindow},
        {QStringLiteral("input_check_code"), AccountScreens::inputCheckCode},
        {QStringLiteral("login"), []() -> QWidget * { return new LoginWindow; }},
        {QStringLiteral("main_window"), ShellScreens::mainWindow},
        {QStringLiteral("settings"), []() -> QWidget * { return new SettingWidget; }},
        {QStringLiteral("registration"), []() -> QWidget * { return new RegAndModifyWindow; }},
        {QStringLiteral("reset_password"), []() -> QWidget * { return new ResetPasswdWindow; }},
        {QStringLiteral("records_history"), RecordScreens::history},
        {QStringLiteral("records_purchases"), RecordScreens::purchases},
        {QStringLiteral("records_wins"), RecordScreens::wins},
        {QStringLiteral("records_profit"), RecordScreens::profit},
        {QStringLiteral("sale_price"), RecordScreens::salePrice},
        {QStringLiteral("records_ranking"), RecordScreens::ranking},
        {QStringLiteral("goods_list"), RecordScreens::goodsList},
        {QStringLiteral("records_ledger"), RecordScreens::ledger},
        {QStringLiteral("trend_netease"), TrendScreens::neteaseTrend},
        {QStringLiteral("trend_yyg"), TrendScreens::yygTrend},
        {QStringLiteral("dashboard_netease"), TrendScreens::neteaseDashboard},
        {QStringLiteral("dashboard_yyg"), TrendScreens::yygDashboard},
        {QStringLiteral("dashboard_yyg_ranking"), TrendScreens::yygDashboardRanking},
        {QStringLiteral("dashboard_anonymous"), TrendScreens::anonymousDashboard},
        {QStringLiteral("auto_bet"), TrendScreens::autoBetWindow},
        {QStringLiteral("backtest"), TrendScreens::backtestWindow},
        {QStringLiteral("trend_purchase_outcome"), TrendScreens::yygPurchaseOutcome},
        {QStringLiteral("trend_purchase_latency"), TrendScreens::yygPurchaseLatency},
    };
    return screens;
}
