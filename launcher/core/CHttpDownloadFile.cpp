#include "launcher/core/CHttpDownloadFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

CHttpDownloadFile::CHttpDownloadFile(const QString &url, const QString &fileName,
                                     const QString &saveFolder, QObject *owner)
    : m_manager(new QNetworkAccessManager(this)), m_url(url, QUrl::TolerantMode),
      m_fileName(fileName), m_saveFolder(saveFolder)
{
    Q_UNUSED(owner)
}

CHttpDownloadFile::~CHttpDownloadFile()
{
    delete m_file;
}

void CHttpDownloadFile::StartDownload()
{
    m_reply = m_manager->get(QNetworkRequest(m_url));
    connect(m_reply, &QNetworkReply::readyRead, this, &CHttpDownloadFile::ReplyNewDataArrived);
    connect(m_reply, &QNetworkReply::finished, this, &CHttpDownloadFile::ReplyFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &CHttpDownloadFile::ReplyError);
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            &CHttpDownloadFile::ReplyDownloadProgress);
    prepareTarget();
}

void CHttpDownloadFile::prepareTarget()
{
    if (m_fileName.isEmpty())
        m_fileName = m_url.fileName(QUrl::FullyDecoded);
    if (!m_saveFolder.isEmpty()) {
        if (!QDir(m_saveFolder).exists()) {
            qDebug() << "create dir " << m_saveFolder;
            QDir().mkpath(m_saveFolder);
        }
        m_fileName = m_saveFolder + QLatin1Char('/') + m_fileName;
    }
    if (QFileInfo::exists(m_fileName) && !QFileInfo(m_fileName).isDir())
        QFile::remove(m_fileName);
    auto *file = new QFile(m_fileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "不能存储文件：" << m_fileName;
        delete file;
        return;
    }
    m_file = file;
}

void CHttpDownloadFile::ReplyNewDataArrived()
{
    if (!m_reply)
        return;
    const QByteArray data = m_reply->readAll();
    if (m_file) {
        m_file->write(data);
        m_file->flush();
    } else {
        qDebug() << data;
    }
}

void CHttpDownloadFile::ReplyDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal != 0)
        qDebug() << "download:" << bytesReceived * 100 / bytesTotal << "%";
}

void CHttpDownloadFile::ReplyError(QNetworkReply::NetworkError code)
{
    if (m_ended)
        return;
    m_ended = true;
    qDebug() << "ReplyError" << code << m_url.toString();
    cleanUp();
    emit DownLoadErrorSignal(code);
}

void CHttpDownloadFile::ReplyFinished()
{
    if (m_ended)
        return;
    // Whatever is still buffered belongs to the file.
    ReplyNewDataArrived();
    m_ended = true;
    qDebug() << "ReplyFinished";
    cleanUp();
    emit DownloadFinishedSignal();
}

void CHttpDownloadFile::cleanUp()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_manager->deleteLater();
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
}
