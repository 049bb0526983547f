#pragma once

#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <memory>

class CHttpDownloadFile;
class QLockFile;

// Brings the installation (the working directory) up to date from the update
// server's manifest: every listed file whose MD5 differs is downloaded, checked and
// put in place. The manifest is used only with a valid signature of the trusted key.
// Every download, the manifest's too, gives up after the stall limit without
// progress, so the update always ends and the main program always starts.
class AutoUpdate : public QObject
{
    Q_OBJECT

public:
    explicit AutoUpdate(QObject *parent = nullptr);
    ~AutoUpdate() override;

    void StartUpdate(const QString &url);
    // Verifies the signature beside `path` (path + ".minisig"), then compares and downloads.
    void CheckUpdateFiles(const QString &path);
    static QString GetFileMd5(const QString &path);

    // The installation folder all local paths are built on.
    QString base() const { return m_base; }

    // 30 s, or the milliseconds in MIRABOOT_STALL_LIMIT_MS when set (tests of the
    // launcher binary shorten it so).
    static int defaultStallLimit();
    // For downloads started from now on.
    void setStallLimit(int milliseconds) { m_stallLimitMs = milliseconds; }

signals:
    void currentDownLoadFileSignal(int idx, QString fileName);
    void startDownloadSignal(int totalFileCount);
    void downloadComplete();
    void downloadXmlError();

private slots:
    void ReplyXmlFinished();
    void DownloadXmlError(QNetworkReply::NetworkError code);
    void ReplySignatureFinished();
    void ReplyHttpFinished();
    void DownloadError(QNetworkReply::NetworkError code);

private:
    struct PendingFile
    {
        QString name;
        QString target; // the installed file
        QString code;
    };

    QString downloadFolder() const;
    QString stagingFolder() const;
    CHttpDownloadFile *newDownload(const QString &url, const QString &fileName,
                                   const QString &folder);
    void fail();
    void fileHandled();
    void startFileDownload(int index, const QString &url, const PendingFile &file);
    void installStaged(CHttpDownloadFile *download);

    QString m_base;
    QString m_manifestUrl;
    int pending = 0;
    int m_stallLimitMs = defaultStallLimit();
    std::unique_ptr<QLockFile> m_lock;
    QHash<CHttpDownloadFile *, PendingFile> m_downloads;
};
