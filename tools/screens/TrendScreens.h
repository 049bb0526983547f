#pragma once

class QWidget;

// Sample windows of the trend and dashboard subsystems: a goods item watched,
// with its period, chart and zones filled from sample replies.
namespace TrendScreens {

QWidget *neteaseTrend();
QWidget *yygTrend();
QWidget *neteaseDashboard();
QWidget *yygDashboard();
// A platform's dashboard opened without a sub-account.
QWidget *yygDashboardRanking();
QWidget *anonymousDashboard();
// The "卡位" dialog with two rules set, and a Yyg trend tab showing a purchase's outcome.
QWidget *autoBetWindow();
QWidget *backtestWindow();
QWidget *yygPurchaseOutcome();
// A Yyg trend tab after a purchase: the line of how long it took.
QWidget *yygPurchaseLatency();

} // namespace TrendScreens
