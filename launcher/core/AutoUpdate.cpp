#include "launcher/core/AutoUpdate.h"

#include "launcher/core/CHttpDownloadFile.h"
#include "launcher/core/FileReplacement.h"
#include "launcher/core/InstallPath.h"
#include "launcher/core/UpdateManifest.h"
#include "launcher/core/UpdateTrust.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

const QString kManifestName = QStringLiteral("update.xml");
const QString kSignatureSuffix = QStringLiteral(".minisig");

} // namespace

AutoUpdate::AutoUpdate(QObject *parent) : QObject(parent), m_base(QDir::currentPath()) {}

AutoUpdate::~AutoUpdate() = default;

QString AutoUpdate::downloadFolder() const
{
    return m_base + QStringLiteral("/download/");
}

// Downloads land here first; it sits inside the installation so that moving a
// checked file into place is a rename on the same volume.
QString AutoUpdate::stagingFolder() const
{
    return m_base + QStringLiteral("/download/staging");
}

void AutoUpdate::StartUpdate(const QString &url)
{
    if (!QDir(downloadFolder()).exists())
        QDir().mkpath(downloadFolder());
    qDebug() << downloadFolder();

    // Only one launcher updates at a time; a second one leaves the files alone.
    m_lock = std::make_unique<QLockFile>(downloadFolder() + QStringLiteral("miraboot.lock"));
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
    auto *download = new CHttpDownloadFile(url, QString(), downloadFolder(), this);
    connect(download, &CHttpDownloadFile::DownloadFinishedSignal, this,
            &AutoUpdate::ReplyXmlFinished);
    connect(download, &CHttpDownloadFile::DownLoadErrorSignal, this, &AutoUpdate::DownloadXmlError);
    download->StartDownload();
}

void AutoUpdate::ReplyXmlFinished()
{
    sender()->deleteLater();
    // The signature comes from beside the manifest; only the key decides whether it counts.
    auto *download = new CHttpDownloadFile(
        m_manifestUrl + kSignatureSuffix, kManifestName + kSignatureSuffix, downloadFolder(), this);
    connect(download, &CHttpDownloadFile::DownloadFinishedSignal, this,
            &AutoUpdate::ReplySignatureFinished);
    connect(download, &CHttpDownloadFile::DownLoadErrorSignal, this, &AutoUpdate::DownloadXmlError);
    download->StartDownload();
}

void AutoUpdate::ReplySignatureFinished()
{
    sender()->deleteLater();
    CheckUpdateFiles(m_base + QStringLiteral("//download/") + kManifestName);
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

    for (int i = 0; i < manifest.files.size(); ++i) {
        const ManifestEntry &entry = manifest.files.at(i);
        const InstallPath::Resolved target = InstallPath::resolve(m_base, entry.dir, entry.name);
        if (!target.ok) {
            qDebug() << "entry refused:" << target.reason;
            fileHandled();
            continue;
        }
        if (entry.code == GetFileMd5(target.path)) {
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
    auto *download = new CHttpDownloadFile(url, QString::number(index) + QStringLiteral(".part"),
                                           stagingFolder(), this);
    m_downloads.insert(download, file);
    connect(download, &CHttpDownloadFile::DownloadFinishedSignal, this,
            &AutoUpdate::ReplyHttpFinished);
    connect(download, &CHttpDownloadFile::DownLoadErrorSignal, this, &AutoUpdate::DownloadError);
    emit currentDownLoadFileSignal(index, file.name);
    download->StartDownload();
}

QString AutoUpdate::GetFileMd5(const QString &path)
{
    return FileReplacement::fileMd5(path);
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
