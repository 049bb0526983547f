/*
 * Keeps one process-wide list of open dashboard keys, with a move-only holder that takes its key
 * out again when it is released, assigned over or destroyed.
 */
#include "shell/core/OpenDashboards.h"

#include <utility>

QStringList &openDashboards()
{
    static QStringList keys;
    return keys;
}

QString anonymousDashboardKey(int tabIndex)
{
    return QStringLiteral("anonymous%1").arg(tabIndex);
}

DashboardKey DashboardKey::claim(const QString &key)
{
    if (openDashboards().contains(key))
        return DashboardKey();
    openDashboards().append(key);
    return DashboardKey(key);
}

DashboardKey DashboardKey::adopt(const QString &key)
{
    return DashboardKey(key);
}

// The source is left not held, so its destructor takes nothing out.
DashboardKey::DashboardKey(DashboardKey &&other) noexcept
    : m_key(std::move(other.m_key)), m_held(std::exchange(other.m_held, false))
{
}

DashboardKey &DashboardKey::operator=(DashboardKey &&other) noexcept
{
    if (this != &other) {
        // The entry held so far goes first, or its key would stay listed with no holder.
        release();
        m_key = std::move(other.m_key);
        m_held = std::exchange(other.m_held, false);
    }
    return *this;
}

DashboardKey::~DashboardKey()
{
    release();
}

void DashboardKey::release()
{
    if (!m_held)
        return;
    m_held = false;
    const int at = openDashboards().indexOf(m_key);
    if (!m_key.isEmpty() && at >= 0)
        openDashboards().removeAt(at);
}
