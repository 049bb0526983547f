#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;

// Downloads one URL into one file, streaming the body to disk as it arrives, and
// reports the end exactly once: DownloadFinishedSignal or DownLoadErrorSignal.
// The updater points it at a staging file, never at an installed file, so a failed
// download cannot damage the installation.
class CHttpDownloadFile : public QObject
{
    Q_OBJECT

public:
    // An empty file name takes the last segment of the URL's path. The owner is not
    // made the parent: the updater keeps track of its downloads itself.
    CHttpDownloadFile(const QString &url, const QString &fileName, const QString &saveFolder,
                      QObject *owner = nullptr);
    ~CHttpDownloadFile() override;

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

private:
    void prepareTarget();
    void cleanUp();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url;
    QString m_fileName;
    QString m_saveFolder;
    QFile *m_file = nullptr;
    bool m_ended = false;
};
