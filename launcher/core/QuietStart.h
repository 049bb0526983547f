#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class AutoUpdate;
class LaunchStatus;
class QEventLoop;

// The launcher's start without a window. It runs under a bare QCoreApplication:
// no platform plugin, no fonts, no widgets. When the installation is current, it
// starts the main program and the launcher is done. A window is made only for what
// the user must see: files to download, a server slow to answer, or a main program
// that cannot be started. The update is then held where it is, to go on under the
// window's QApplication once this one's event loop is gone.
class QuietStart : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Running,
        MainProgramStarted,
        WindowNeeded, // the update is held; resume() it once the window shows
        StartFailed   // the update is over; the user must be told the program did not start
    };

    // After this long without an outcome the user sees the status window.
    static constexpr int windowDelayMs = 1000;

    explicit QuietStart(QObject *parent = nullptr);

    // Runs the update from this manifest until the outcome is known.
    Outcome run(const QString &manifestUrl, int windowDelay = windowDelayMs);
    Outcome outcome() const { return m_outcome; }

    AutoUpdate *update() const { return m_update; }
    LaunchStatus *status() const { return m_status; }

    // Without a window after all (its module cannot be used): the held update goes on
    // to its end here, then the main program starts. Returns the final outcome.
    Outcome runToEnd();

    // No plugin is needed until a window is: from Qt's plugin folders the network
    // stack would load its bearer plugins, which ask the system's network managers
    // over D-Bus. The folders come back before the window's QApplication is made.
    static void hidePluginFolders();
    static void restorePluginFolders();

private:
    Outcome runLoop();
    void finish(Outcome outcome);
    void startMainProgram();

    AutoUpdate *m_update;
    LaunchStatus *m_status;
    QEventLoop *m_loop = nullptr;
    Outcome m_outcome = Outcome::Running;
};
