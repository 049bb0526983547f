#pragma once

#include <QStringList>

// Keys of the account dashboards open in this process: "anonymous%1" (tab
// index) for a platform without sub-account, else the sub-account's avatar URL.
// Each key opens once; a non-empty list blocks the exit of the main window.
QStringList &openDashboards();

QString anonymousDashboardKey(int tabIndex);
