#pragma once

#include <QStringList>

// Keys of the account dashboards open in this process: "anonymous%1" (tab
// index) for a platform without sub-account, else the sub-account's avatar URL.
// Each key opens once; a non-empty list blocks the exit of the main window.
QStringList &openDashboards();

QString anonymousDashboardKey(int tabIndex);

// One dashboard's entry in openDashboards(), from its claim to its release: the one
// place that adds and takes out keys. The holder moves with the dashboard, which
// releases it when it closes; a holder that ends releases too.
class DashboardKey
{
public:
    DashboardKey() = default;
    // Adds the key; an empty holder when the key is open already.
    static DashboardKey claim(const QString &key);
    // Takes over an entry that its opener made itself.
    static DashboardKey adopt(const QString &key);

    DashboardKey(DashboardKey &&other) noexcept;
    DashboardKey &operator=(DashboardKey &&other) noexcept;
    DashboardKey(const DashboardKey &) = delete;
    DashboardKey &operator=(const DashboardKey &) = delete;
    ~DashboardKey();

    bool isHeld() const { return m_held; }
    QString key() const { return m_key; }
    // Only the first matching entry goes; a missing key is ignored. Once only.
    void release();

private:
    explicit DashboardKey(const QString &key) : m_key(key), m_held(true) {}

    QString m_key;
    bool m_held = false;
};
