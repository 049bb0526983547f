#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class CHttpDownloadFile;
class QLockFile;
class QTimer;

// Brings the installation (the working directory) up to date from the update
// server's manifest: every listed file whose MD5 differs is downloaded, checked and
// put in place. The manifest is used only with a valid signature of the trusted key.
// Every download, the manifest's too, gives up after the stall limit without
// progress or when it grows past its size limit, and the whole update gives up at
// its deadline, so the update always ends and the main program always starts.
// Before anything is fetched, the installation's trust files and the download
// folders must be safe from other local users (FileTrust); otherwise nothing is
// updated.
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

    // 10 minutes for the whole update, or the milliseconds in MIRABOOT_DEADLINE_MS.
    static int defaultDeadline();
    // Set before StartUpdate.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }

    // The most the manifest, its signature and a listed file without `size` may hold.
    static constexpr qint64 manifestLimit = 1024 * 1024;
    static constexpr qint64 signatureLimit = 4 * 1024;
    static constexpr qint64 fileLimit = qint64(512) * 1024 * 1024;

    // Set before StartUpdate: when the check finds files to download, the update
    // stops before the first download and emits downloadsHeld. A caller that has to
    // change its event loop (the launcher, to make its window) holds it so.
    void setHoldDownloads(bool hold) { m_holdDownloads = hold; }
    // While the manifest or its signature is being fetched, drops that fetch, to be
    // made again by resume(); false when there is no such fetch to hold.
    bool holdFetch();
    // Goes on with what is held, and holds nothing from then on. A held update runs
    // no timer, but its time still counts towards the deadline, and it keeps its lock.
    void resume();

    // Why the installation cannot be updated safely, or empty.
    QString untrustedReason() const;

signals:
    void currentDownLoadFileSignal(int idx, QString fileName);
    void startDownloadSignal(int totalFileCount);
    void downloadComplete();
    void downloadXmlError();
    void downloadsHeld();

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
        QString sha256;
    };
    struct HeldDownload
    {
        int index;
        QString url;
        PendingFile file;
        qint64 sizeLimit;
    };

    QString downloadFolder() const;
    QString stagingFolder() const;
    CHttpDownloadFile *newDownload(const QString &url, const QString &fileName,
                                   const QString &folder, qint64 sizeLimit);
    void downloadEnded(CHttpDownloadFile *download);
    bool prepareDownloadFolders();
    void fetchManifest();
    void deadlinePassed();
    void dropRunningDownloads();
    void stopDeadline();
    void fail();
    void complete();
    void fileHandled();
    void startFileDownload(int index, const QString &url, const PendingFile &file,
                           qint64 sizeLimit);
    void installStaged(CHttpDownloadFile *download);

    QString m_base;
    QString m_manifestUrl;
    int pending = 0;
    int m_stallLimitMs = defaultStallLimit();
    int m_deadlineMs = defaultDeadline();
    bool m_ended = false;
    bool m_holdDownloads = false;
    bool m_fetchHeld = false;
    QVector<HeldDownload> m_held;
    QTimer *m_deadline = nullptr;
    QDeadlineTimer m_deadlineAt;
    QSet<CHttpDownloadFile *> m_running;
    std::unique_ptr<QLockFile> m_lock;
    QHash<CHttpDownloadFile *, PendingFile> m_downloads;
};
