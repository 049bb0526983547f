#pragma once

#include <QMainWindow>

class AutoUpdate;
class LaunchStatus;
class QLabel;

// The launcher's small status window: it shows the update's progress and starts
// the main program when the update is over, whatever its outcome.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // PreviewOnly builds the window without contacting the update server, for
    // screenshots of the window.
    enum StartMode
    {
        StartUpdateNow,
        PreviewOnly
    };

    explicit MainWindow(QWidget *parent = nullptr, StartMode mode = StartUpdateNow);
    // Shows an update that was started without a window and goes on with it
    // (AutoUpdate::resume) once the window is shown. Both stay with their owner.
    MainWindow(AutoUpdate *update, LaunchStatus *status, QWidget *parent = nullptr);
    ~MainWindow() override;

    void StartMainProgram(const QString &program);
    // Tells the user that the main program could not be started.
    static void reportStartError();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLook();
    void follow(AutoUpdate *update, LaunchStatus *status);

    QLabel *m_statusLabel = nullptr;
    AutoUpdate *m_autoUpdate = nullptr;
    bool m_resumeWhenShown = false;
    bool m_started = false;
};
