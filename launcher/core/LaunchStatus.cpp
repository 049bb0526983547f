/*
 * Turns the updater's signals into status texts through set; completion and the XML error also
 * emit updateEnded, after their final text is stored.
 */
#include "launcher/core/LaunchStatus.h"

#include "launcher/core/AutoUpdate.h"

#include <QDebug>

LaunchStatus::LaunchStatus(AutoUpdate *update, QObject *parent) : QObject(parent)
{
    connect(update, &AutoUpdate::startDownloadSignal, this,
            [this] { set(QStringLiteral("开始下载")); });
    connect(update, &AutoUpdate::currentDownLoadFileSignal, this,
            [this](int, const QString &fileName) {
                set(QStringLiteral("正在下载：%1").arg(fileName));
            });
    connect(update, &AutoUpdate::downloadComplete, this, [this] {
        set(QStringLiteral("更新已完成"));
        emit updateEnded();
    });
    connect(update, &AutoUpdate::downloadXmlError, this, [this] {
        set(cancelled());
        emit updateEnded();
    });
}

// Also the initial value of m_text, which no changed signal announces.
QString LaunchStatus::reading()
{
    return QStringLiteral("正在读取更新文件，请稍后......");
}

QString LaunchStatus::cancelled()
{
    return QStringLiteral("未能加载配置文件本次更新取消！");
}

void LaunchStatus::set(const QString &text)
{
    // Stored before the emit, so a slot that calls text() gets the new line; repeated texts are
    // announced again.
    m_text = text;
    qDebug().noquote() << "status:" << text;
    emit changed(text);
}
