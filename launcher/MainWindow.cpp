#include "launcher/MainWindow.h"

#include "launcher/core/AutoUpdate.h"
#include "launcher/core/MainProgram.h"
#include "shell/core/HostRoles.h"

#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent, StartMode mode) : QMainWindow(parent)
{
    resize(400, 160);
    setWindowTitle(QStringLiteral("MainWindow"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_statusLabel = new QLabel(QStringLiteral("正在读取更新文件，请稍后......"), central);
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

    m_autoUpdate = new AutoUpdate(this);
    connect(m_autoUpdate, &AutoUpdate::startDownloadSignal, this,
            &MainWindow::onStartDownloadSignal);
    connect(m_autoUpdate, &AutoUpdate::currentDownLoadFileSignal, this,
            &MainWindow::onCurrentDownLoadFileSignal);
    connect(m_autoUpdate, &AutoUpdate::downloadComplete, this, &MainWindow::onDownloadCompelete);
    connect(m_autoUpdate, &AutoUpdate::downloadXmlError, this, &MainWindow::onDownloadXmlError);

    if (mode == StartUpdateNow)
        m_autoUpdate->StartUpdate(
            HostRoles::url(HostRole::VendorUpdateHost, QStringLiteral("/update.xml")));
}

MainWindow::~MainWindow() = default;

void MainWindow::setStatus(const QString &text)
{
    m_statusLabel->setText(text);
    // The label is all the user sees; the same line on the debug channel lets an
    // installer log or a test follow the launcher.
    qDebug().noquote() << "status:" << text;
}

void MainWindow::onStartDownloadSignal(int totalFileCount)
{
    Q_UNUSED(totalFileCount)
    setStatus(QStringLiteral("开始下载"));
}

void MainWindow::onCurrentDownLoadFileSignal(int idx, QString fileName)
{
    Q_UNUSED(idx)
    setStatus(QStringLiteral("正在下载：%1").arg(fileName));
}

void MainWindow::onDownloadCompelete()
{
    setStatus(QStringLiteral("更新已完成"));
    StartMainProgram(QStringLiteral("Miradesk.exe"));
}

void MainWindow::onDownloadXmlError()
{
    setStatus(QStringLiteral("未能加载配置文件本次更新取消！"));
    StartMainProgram(QStringLiteral("Miradesk.exe"));
}

void MainWindow::StartMainProgram(const QString &program)
{
    // The update ends once; a late signal must not start a second copy.
    if (m_started)
        return;
    m_started = true;
    const QString path = MainProgram::resolve(program, m_autoUpdate->base());
    if (!path.isEmpty()) {
        qDebug() << "starting" << path;
        // A program another user could have replaced is not started.
        const QString untrusted = MainProgram::untrustedReason(path, m_autoUpdate->base());
        if (!untrusted.isEmpty())
            qDebug().noquote() << "main program refused:" << untrusted;
        if (!untrusted.isEmpty() ||
            !QProcess::startDetached(path, QStringList(), m_autoUpdate->base())) {
            hide();
            QMessageBox::critical(
                nullptr, QStringLiteral("启动主程序错误"),
                QStringLiteral(
                    "可能主程序不存在或者被破坏！解决办法：重新到下载并安装Vantrel夺宝助手！"),
                QMessageBox::Ok);
        }
    }
    close();
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 9, 9, Qt::AbsoluteSize);
}
