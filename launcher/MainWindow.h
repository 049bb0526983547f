#pragma once

#include <QMainWindow>

class AutoUpdate;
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
    ~MainWindow() override;

    void StartMainProgram(const QString &program);

private slots:
    void onStartDownloadSignal(int totalFileCount);
    void onCurrentDownLoadFileSignal(int idx, QString fileName);
    void onDownloadCompelete();
    void onDownloadXmlError();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setStatus(const QString &text);

    QLabel *m_statusLabel = nullptr;
    AutoUpdate *m_autoUpdate = nullptr;
    bool m_started = false;
};
