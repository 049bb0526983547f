/*
 * Downloads one URL into one file, once per object. StartDownload sends the request and opens the
 * target; from then on the reply's signals drive it: data is written as it arrives, and the stall
 * timer or the size limit can break it off. It ends through ReplyFinished, failWith or abandon,
 * the first two with a signal and the last in silence. m_ended marks that end, and the handlers
 * that could end it again test it first.
 */
#include "launcher/core/CHttpDownloadFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace {
constexpr qint64 kReadBufferSize = 1024 * 1024;
} // namespace

CHttpDownloadFile::CHttpDownloadFile(const QString &url, const QString &fileName,
                                     const QString &saveFolder, QObject *owner)
    : m_manager(new QNetworkAccessManager(this)), m_url(url, QUrl::TolerantMode),
      m_fileName(fileName), m_saveFolder(saveFolder), m_stallTimer(new QTimer(this))
{
    Q_UNUSED(owner)
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &CHttpDownloadFile::ReplyStalled);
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
    // A server that accepts and then says nothing must not hold the launcher, and
    // the main program behind it, forever. Every byte received restarts the wait.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &CHttpDownloadFile::noteProgress);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &CHttpDownloadFile::checkAnnouncedSize);
    // Qt would otherwise buffer whatever a fast server sends between two reads.
    m_reply->setReadBufferSize(kReadBufferSize);
    if (m_stallLimitMs > 0)
        m_stallTimer->start(m_stallLimitMs);
    // The reply delivers its signals from the event loop, so the file is open before the first
    // data arrives.
    prepareTarget();
}

void CHttpDownloadFile::noteProgress()
{
    // A stopped timer stays stopped, so a limit of 0 or less, which never starts it, keeps the
    // stall check off.
    if (m_stallTimer->isActive())
        m_stallTimer->start(m_stallLimitMs);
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
        // From here on the name includes the folder, and removePartialFile deletes by that path; a
        // second call would put the folder in front twice.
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
    m_createdFile = true;
}

// A server announcing more than the limit is refused before a byte is stored.
void CHttpDownloadFile::checkAnnouncedSize()
{
    if (m_ended || m_sizeLimit < 0 || !m_reply)
        return;
    bool known = false;
    const qint64 announced =
        m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // The limit itself is allowed: with 4096, an announced 4096 goes on and 4097 is refused. A
    // reply without a length is caught by the count in ReplyNewDataArrived.
    if (known && announced > m_sizeLimit) {
        qDebug() << "reply announces" << announced << "bytes, more than" << m_sizeLimit
                 << m_url.toString();
        failWith(QNetworkReply::UnknownContentError);
    }
}

void CHttpDownloadFile::ReplyNewDataArrived()
{
    if (!m_reply || m_ended)
        return;
    noteProgress();
    // Empties the reply's buffer, which is capped; data left in it would hold up the transfer.
    const QByteArray data = m_reply->readAll();
    // Counted before the write, so the piece that crosses the limit is not stored.
    m_received += data.size();
    if (m_sizeLimit >= 0 && m_received > m_sizeLimit) {
        qDebug() << "reply longer than" << m_sizeLimit << "bytes, giving up" << m_url.toString();
        failWith(QNetworkReply::UnknownContentError);
        return;
    }
    if (m_file) {
        m_file->write(data);
        m_file->flush();
    } else {
        qDebug() << data;
    }
}

void CHttpDownloadFile::ReplyDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    noteProgress();
    if (bytesTotal != 0)
        qDebug() << "download:" << bytesReceived * 100 / bytesTotal << "%";
}

void CHttpDownloadFile::ReplyError(QNetworkReply::NetworkError code)
{
    if (m_ended)
        return;
    qDebug() << "ReplyError" << code << m_url.toString();
    failWith(code);
}

void CHttpDownloadFile::ReplyStalled()
{
    if (m_ended)
        return;
    qDebug() << "no progress for" << m_stallLimitMs << "ms, giving up" << m_url.toString();
    failWith(QNetworkReply::TimeoutError);
}

void CHttpDownloadFile::failWith(QNetworkReply::NetworkError code)
{
    m_ended = true;
    if (m_reply) {
        // abort() can make the reply emit its error and finished signals at once; disconnecting
        // first keeps them from coming back here.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // The file is closed before it is removed, since Windows does not normally delete an open
    // file. The signal comes last, because its receiver may dispose of this object.
    cleanUp();
    removePartialFile();
    emit DownLoadErrorSignal(code);
}

void CHttpDownloadFile::abandon()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    cleanUp();
    removePartialFile();
}

// Only a file this download created is removed; a target it could not open is
// not its own.
void CHttpDownloadFile::removePartialFile()
{
    if (m_createdFile)
        QFile::remove(m_fileName);
}

void CHttpDownloadFile::ReplyFinished()
{
    if (m_ended)
        return;
    // Whatever is still buffered belongs to the file.
    ReplyNewDataArrived();
    if (m_ended)
        return; // the rest was over the limit
    m_ended = true;
    qDebug() << "ReplyFinished";
    // Closes the file before the signal, so the receiver finds all the data on disk.
    cleanUp();
    emit DownloadFinishedSignal();
}

void CHttpDownloadFile::cleanUp()
{
    m_stallTimer->stop();
    if (m_reply) {
        m_reply->disconnect(this);
        // This often runs inside a signal of the reply, so the reply is released later while the
        // pointer is cleared at once.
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
