#include "launcher/core/AutoUpdate.h"

#include "launcher/core/CHttpDownloadFile.h"
#include "launcher/core/FileDigest.h"
#include "launcher/core/FileReplacement.h"
#include "launcher/core/InstallPath.h"
#include "launcher/core/LauncherFiles.h"
#include "launcher/core/UpdateManifest.h"
#include "launcher/core/UpdateTrust.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

const QString kSignatureSuffix = QStringLiteral(".minisig");
constexpr int kStallLimitMs = 30 * 1000;

} // namespace

AutoUpdate::AutoUpdate(QObject *parent) : QObject(parent), m_base(QDir::currentPath()) {}

AutoUpdate::~AutoUpdate() = default;

int AutoUpdate::defaultStallLimit()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("MIRABOOT_STALL_LIMIT_MS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : kStallLimitMs;
}

QString AutoUpdate::downloadFolder() const
{
    return m_base + QLatin1Char('/') + LauncherFiles::downloadFolder() + QLatin1Char('/');
}

// Downloads land here first; it sits inside the installation so that moving a
// checked file into place is a rename on the same volume.
QString AutoUpdate::stagingFolder() const
{
    return downloadFolder() + LauncherFiles::stagingFolder();
}

CHttpDownloadFile *AutoUpdate::newDownload(const QString &url, const QString &fileName,
                                           const QString &folder)
{
    auto *download = new CHttpDownloadFile(url, fileName, folder, this);
    download->setStallLimit(m_stallLimitMs);
    return download;
}

void AutoUpdate::StartUpdate(const QString &url)
{
    if (!QDir(downloadFolder()).exists())
        QDir().mkpath(downloadFolder());
    qDebug() << downloadFolder();

    // Only one launcher updates at a time; a second one leaves the files alone.
    m_lock = std::make_unique<QLockFile>(downloadFolder() + LauncherFiles::lock());
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qDebug() << "another launcher is updating; starting without update";
        m_lock.reset();
        QMetaObject::invokeMethod(this, &AutoUpdate::downloadXmlError, Qt::QueuedConnection);
        return;
    }
    QDir staging(stagingFolder());
    if (staging.exists())
        staging.removeRecursively();

    m_manifestUrl = url;
    CHttpDownloadFile *download = newDownload(url, QString(), downloadFolder());
    connect(download, &CHttpDownloadFile::DownloadFinishedSignal, this,
            &AutoUpdate::ReplyXmlFinished);
    connect(download, &CHttpDownloadFile::DownLoadErrorSignal, this, &AutoUpdate::DownloadXmlError);
    download->StartDownload();
}

void AutoUpdate::ReplyXmlFinished()
{
    sender()->deleteLater();
    // The signature comes from beside the manifest; only the key decides whether it counts.
    CHttpDownloadFile *download =
        newDownload(m_manifestUrl + kSignatureSuffix, LauncherFiles::manifest() + kSignatureSuffix,
                    downloadFolder());
    connect(download, &CHttpDownloadFile::DownloadFinishedSignal, this,
            &AutoUpdate::ReplySignatureFinished);
    connect(download, &CHttpDownloadFile::DownLoadErrorSignal, this, &AutoUpdate::DownloadXmlError);
    download->StartDownload();
}

void AutoUpdate::ReplySignatureFinished()
{
    sender()->deleteLater();
    CheckUpdateFiles(m_base + QStringLiteral("//") + LauncherFiles::downloadFolder() +
                     QLatin1Char('/') + LauncherFiles::manifest());
}

void AutoUpdate::DownloadXmlError(QNetworkReply::NetworkError code)
{
    sender()->deleteLater();
    qDebug() << "manifest download failed" << code;
    emit downloadXmlError();
}

void AutoUpdate::fail()
{
    emit downloadXmlError();
}

void AutoUpdate::CheckUpdateFiles(const QString &path)
{
    qDebug() << "CheckUpdateFiles...";
    if (path.isEmpty()) {
        qDebug() << "名称或者xml文件路径为空";
        return fail();
    }
    if (!QFileInfo(path).isFile()) {
        qDebug() << "xml文件不存在";
        return fail();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "openforreaderror...";
        return fail();
    }
    const QByteArray xml = file.readAll();
    file.close();

    QFile signatureFile(path + kSignatureSuffix);
    const QByteArray signature =
        signatureFile.open(QIODevice::ReadOnly) ? signatureFile.readAll() : QByteArray();
    const UpdateTrust::Verdict verdict = UpdateTrust::checkManifest(m_base, xml, signature);
    if (!verdict.ok) {
        qDebug() << "manifest signature refused:" << verdict.error;
        return fail();
    }

    const UpdateManifest manifest = UpdateManifest::parse(xml);
    if (manifest.status == UpdateManifest::NotXml) {
        qDebug() << "setcontenterror...";
        return fail();
    }
    if (manifest.status == UpdateManifest::WrongRoot) {
        qDebug() << "root element is not filelist";
        return fail();
    }
    UpdateTrust::recordAcceptedTimestamp(m_base, verdict.timestamp);

    pending = manifest.files.size();
    emit startDownloadSignal(pending);
    if (pending == 0)
        emit downloadComplete();

    // Every installed file is hashed up front, on all cores; the decisions below
    // then follow the manifest's order.
    QVector<InstallPath::Resolved> targets;
    QStringList paths;
    for (const ManifestEntry &entry : manifest.files) {
        targets << InstallPath::resolve(m_base, entry.dir, entry.name);
        if (targets.last().ok)
            paths << targets.last().path;
    }
    const QVector<QString> digests = FileDigest::md5All(paths);

    for (int i = 0, hashed = 0; i < manifest.files.size(); ++i) {
        const ManifestEntry &entry = manifest.files.at(i);
        const InstallPath::Resolved &target = targets.at(i);
        if (!target.ok) {
            qDebug() << "entry refused:" << target.reason;
            fileHandled();
            continue;
        }
        if (entry.code == digests.at(hashed++)) {
            qDebug() << "版本一致";
            fileHandled();
            continue;
        }
        startFileDownload(i, entry.url, {entry.name, target.path, entry.code});
    }
}

void AutoUpdate::startFileDownload(int index, const QString &url, const PendingFile &file)
{
    // Each download gets a staging name of its own, also when two entries name one file.
    CHttpDownloadFile *download =
        newDownload(url, QString::number(index) + QStringLiteral(".part"), stagingFolder());
    m_downloads.insert(download, file);
    connect(download, &CHttpDownloadFile::DownloadFinishedSignal, this,
            &AutoUpdate::ReplyHttpFinished);
    connect(download, &CHttpDownloadFile::DownLoadErrorSignal, this, &AutoUpdate::DownloadError);
    emit currentDownLoadFileSignal(index, file.name);
    download->StartDownload();
}

QString AutoUpdate::GetFileMd5(const QString &path)
{
    return FileDigest::md5(path);
}

void AutoUpdate::ReplyHttpFinished()
{
    auto *download = static_cast<CHttpDownloadFile *>(sender());
    installStaged(download);
    m_downloads.remove(download);
    download->deleteLater();
    fileHandled();
}

void AutoUpdate::DownloadError(QNetworkReply::NetworkError code)
{
    auto *download = static_cast<CHttpDownloadFile *>(sender());
    qDebug() << "download failed, keeping" << m_downloads.value(download).target << code;
    QFile::remove(download->targetPath());
    m_downloads.remove(download);
    download->deleteLater();
    fileHandled();
}

void AutoUpdate::installStaged(CHttpDownloadFile *download)
{
    const PendingFile file = m_downloads.value(download);
    const QString staged = download->targetPath();
    // The manifest is signed, so its digest vouches for the content; case does not
    // matter for that check.
    const QString digest = GetFileMd5(staged);
    if (file.code.isEmpty() || digest.compare(file.code, Qt::CaseInsensitive) != 0) {
        qDebug() << "digest mismatch, keeping" << file.target << digest << file.code;
        QFile::remove(staged);
        return;
    }
    QString error;
    if (!FileReplacement::replaceWith(staged, file.target, &error)) {
        qDebug() << "cannot replace" << file.target << error;
        QFile::remove(staged);
        return;
    }
    qDebug() << "updated" << file.target;
}

void AutoUpdate::fileHandled()
{
    --pending;
    if (pending <= 0)
        emit downloadComplete();
}
