#pragma once

class QWidget;

// Sample windows of the trend and dashboard subsystems: a goods item watched,
// with its period, chart and zones filled from sample replies.
namespace TrendScreens {

QWidget *neteaseTrend();
QWidget *yygTrend();
QWidget *neteaseDashboard();
QWidget *yygDashboard();

} // namespace TrendScreens
