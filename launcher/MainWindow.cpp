/*
 * Connects the update to what the user sees and to the start of the main program. The window
 * either creates its own AutoUpdate and starts it, or takes over one that is already under way and
 * resumes it from showEvent. In both cases LaunchStatus feeds the label, and its updateEnded
 * signal leads to StartMainProgram, which closes the window.
 */
#include "launcher/MainWindow.h"

#include "launcher/core/AutoUpdate.h"
#include "launcher/core/LaunchStatus.h"
#include "launcher/core/MainProgram.h"
#include "shell/core/HostRoles.h"

#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

MainWindow::MainWindow(QWidget *parent, StartMode mode) : QMainWindow(parent)
{
    // Has to come first, since follow connects to the label made here. follow in turn comes before
    // StartUpdate, so that no signal is missed.
    buildLook();
    auto *update = new AutoUpdate(this);
    follow(update, new LaunchStatus(update, this));
    if (mode == StartUpdateNow)
        update->StartUpdate(
            HostRoles::url(HostRole::VendorUpdateHost, QStringLiteral("/update.xml")));
}

MainWindow::MainWindow(AutoUpdate *update, LaunchStatus *status, QWidget *parent)
    : QMainWindow(parent), m_resumeWhenShown(true)
{
    buildLook();
    // Signals sent before this window existed did not reach it, so the current text is copied
    // once.
    m_statusLabel->setText(status->text());
    follow(update, status);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildLook()
{
    resize(400, 160);
    setWindowTitle(QStringLiteral("MainWindow"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_statusLabel = new QLabel(LaunchStatus::reading(), central);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_statusLabel);
    setCentralWidget(central);
    auto *menu = new QMenuBar(this);
    menu->setGeometry(0, 0, 400, 23);
    setMenuBar(menu);

    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    m_statusLabel->setStyleSheet(QStringLiteral("font: 75 13px '微软雅黑';"));
    setFixedSize(400, 150);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(255, 245, 225));
    setPalette(pal);
    setAutoFillBackground(true);
}

void MainWindow::follow(AutoUpdate *update, LaunchStatus *status)
{
    m_autoUpdate = update;
    connect(status, &LaunchStatus::changed, m_statusLabel, &QLabel::setText);
    connect(status, &LaunchStatus::updateEnded, this,
            [this] { StartMainProgram(QStringLiteral("Miradesk.exe")); });
}

// A window can get several show events; the exchange clears the flag, so the update is resumed by
// the first one only.
void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Queued: the window is painted before the update goes on.
    if (std::exchange(m_resumeWhenShown, false))
        QTimer::singleShot(0, m_autoUpdate, &AutoUpdate::resume);
}

void MainWindow::StartMainProgram(const QString &program)
{
    // The update ends once; a late signal must not start a second copy.
    if (m_started)
        return;
    m_started = true;
    if (MainProgram::start(program, m_autoUpdate->base()) == MainProgram::Start::Failed) {
        // The message box below blocks until it is answered, so the status window goes first.
        hide();
        reportStartError();
    }
    close();
}

void MainWindow::reportStartError()
{
    // No parent, because the message is also shown where no MainWindow exists.
    QMessageBox::critical(
        nullptr, QStringLiteral("启动主程序错误"),
        QStringLiteral("可能主程序不存在或者被破坏！解决办法：重新到下载并安装Vantrel夺宝助手！"),
        QMessageBox::Ok);
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255, 200));
    // One pixel less than the window each way, so the outline stays inside at the right and
    // bottom: 399 by 149 for 400 by 150.
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 9, 9, Qt::AbsoluteSize);
}
