#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
class QTimer;

// Downloads one URL into one file, streaming the body to disk as it arrives, and
// reports the end exactly once: DownloadFinishedSignal or DownLoadErrorSignal.
// The updater points it at a staging file, never at an installed file, so a failed
// download cannot damage the installation. A download that receives nothing for
// the stall limit fails with TimeoutError, like any other failed download. A reply
// longer than the size limit fails as soon as it announces or sends more. A failed
// download leaves no file behind.
class CHttpDownloadFile : public QObject
{
    Q_OBJECT

public:
    // An empty file name takes the last segment of the URL's path. The owner is not
    // made the parent: the updater keeps track of its downloads itself.
    CHttpDownloadFile(const QString &url, const QString &fileName, const QString &saveFolder,
                      QObject *owner = nullptr);
    ~CHttpDownloadFile() override;

    // Milliseconds without any received byte after which the download gives up;
    // 0 waits forever. Set before StartDownload.
    void setStallLimit(int milliseconds) { m_stallLimitMs = milliseconds; }
    // Bytes the body may have; negative accepts any length. Set before StartDownload.
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

    // Stops the download without any signal and removes what it wrote.
    void abandon();

    void StartDownload();

    // The full target path once the download has started.
    QString targetPath() const { return m_fileName; }

signals:
    void DownloadFinishedSignal();
    void DownLoadErrorSignal(QNetworkReply::NetworkError code);

private slots:
    void ReplyNewDataArrived();
    void ReplyFinished();
    void ReplyError(QNetworkReply::NetworkError code);
    void ReplyDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void ReplyStalled();

private:
    void prepareTarget();
    void noteProgress();
    void checkAnnouncedSize();
    void failWith(QNetworkReply::NetworkError code);
    void cleanUp();
    void removePartialFile();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url;
    QString m_fileName;
    QString m_saveFolder;
    QFile *m_file = nullptr;
    QTimer *m_stallTimer = nullptr;
    int m_stallLimitMs = 0;
    qint64 m_sizeLimit = -1;
    qint64 m_received = 0;
    bool m_createdFile = false;
    bool m_ended = false;
};
