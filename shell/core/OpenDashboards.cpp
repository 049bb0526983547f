#include "shell/core/OpenDashboards.h"

QStringList &openDashboards()
{
    static QStringList keys;
    return keys;
}

QString anonymousDashboardKey(int tabIndex)
{
    return QStringLiteral("anonymous%1").arg(tabIndex);
}
