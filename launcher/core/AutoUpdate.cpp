/*
 * Runs one update as a chain of asynchronous downloads. StartUpdate checks the folders, takes the
 * lock and fetches the manifest, then its signature. CheckUpdateFiles verifies and parses them and
 * compares the entries with the installed files; those that differ go through startFileDownload
 * and installStaged. The counter pending falls by one for each entry dealt with and ends the
 * update at zero through complete, while fail ends it early; m_ended lets just one of the two
 * report. m_running holds the downloads in flight, so that the deadline or holdFetch can drop
 * them.
 */
#include "launcher/core/AutoUpdate.h"

#include "launcher/core/CHttpDownloadFile.h"
#include "launcher/core/FileDigest.h"
#include "launcher/core/FileReplacement.h"
#include "launcher/core/InstallPath.h"
#include "launcher/core/LauncherFiles.h"
#include "launcher/core/UpdateManifest.h"
#include "launcher/core/UpdateTrust.h"
#include "shell/core/FileTrust.h"
#include "shell/core/HostRoles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTimer>

#include <utility>

namespace {

const QString kSignatureSuffix = QStringLiteral(".minisig");
constexpr int kStallLimitMs = 30 * 1000;
constexpr int kDeadlineMs = 10 * 60 * 1000;

// Also a link whose target is missing.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A folder of the launcher's own, made for this user alone whatever the umask.
bool makeOwnFolder(const QString &path, QFile::Permissions permissions)
{
    return QDir().mkpath(path) && QFile::setPermissions(path, permissions);
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions kReadableByAll =
    kOwnerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Why an entry's optional attributes cannot be used, or empty.
QString badOptionalAttributes(const ManifestEntry &entry)
{
    static const QRegularExpression sha256(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!entry.sha256.isEmpty() && !sha256.match(entry.sha256).hasMatch())
        return QStringLiteral("sha256 is not 64 hexadecimal digits");
    bool ok = true;
    // An absent size passes. "-5" fails as negative and "12kb" fails because the conversion clears
    // ok; the conversion has to stand first, since it is what sets ok.
    if (!entry.size.isEmpty() && (entry.size.toLongLong(&ok) < 0 || !ok))
        return QStringLiteral("size is not a length");
    return QString();
}

// Gives empty bytes both for a file that cannot be opened and for one over the limit; only
// tooLarge tells them apart. A file of exactly limit bytes is still read.
QByteArray readAtMost(const QString &path, qint64 limit, bool *tooLarge)
{
    QFile file(path);
    *tooLarge = false;
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    if (file.size() > limit) {
        *tooLarge = true;
        return QByteArray();
    }
    return file.read(limit);
}

} // namespace

AutoUpdate::AutoUpdate(QObject *parent) : QObject(parent), m_base(QDir::currentPath()) {}

AutoUpdate::~AutoUpdate() = default;

int AutoUpdate::defaultStallLimit()
{
    bool ok = false;
    // A value such as 5000 is taken as it is, while an unset variable, text that is not a number,
    // 0 and negative numbers fall back to 30000 ms.
    const int fromEnvironment = qEnvironmentVariableIntValue("MIRABOOT_STALL_LIMIT_MS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : kStallLimitMs;
}

int AutoUpdate::defaultDeadline()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("MIRABOOT_DEADLINE_MS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : kDeadlineMs;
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
                                           const QString &folder, qint64 sizeLimit)
{
    auto *download = new CHttpDownloadFile(url, fileName, folder, this);
    download->setStallLimit(m_stallLimitMs);
    download->setSizeLimit(sizeLimit);
    // A download made here has to be taken out again by downloadEnded or dropRunningDownloads, or
    // the set would keep a pointer to a deleted object.
    m_running.insert(download);
    return download;
}

void AutoUpdate::downloadEnded(CHttpDownloadFile *download)
{
    m_running.remove(download);
    // Called from slots that the download itself triggered, so it is still on the call stack and
    // must not be deleted at once.
    download->deleteLater();
}

// Collects the verdicts in a fixed order and returns the first that is not empty. The key and the
// two folders are judged only if present, so a first run without them is not refused for that.
QString AutoUpdate::untrustedReason() const
{
    // Whoever can change these picks the servers, the trusted keys or, through a
    // linked download folder, what the update deletes and writes.
    QStringList problems{FileTrust::problem(m_base), HostRoles::untrustedReason(),
                         HostRoles::caUntrustedReason()};
    const QString key = m_base + QLatin1Char('/') + LauncherFiles::publicKey();
    if (present(key))
        problems << FileTrust::problem(key);
    for (const QString &folder : {downloadFolder(), stagingFolder()}) {
        if (present(folder))
            problems << FileTrust::problem(folder, FileTrust::Links::Refuse);
    }
    for (const QString &problem : problems) {
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

bool AutoUpdate::prepareDownloadFolders()
{
    const QString refused = untrustedReason();
    if (!refused.isEmpty()) {
        qDebug().noquote() << "installation not safe to update:" << refused;
        return false;
    }
    if (!present(downloadFolder()) && !makeOwnFolder(downloadFolder(), kReadableByAll)) {
        qDebug() << "cannot create" << downloadFolder();
        return false;
    }
    // A missing folder passes untrustedReason, so one that was just created is judged here before
    // anything is written to it.
    const QString folder = FileTrust::problem(downloadFolder(), FileTrust::Links::Refuse);
    if (!folder.isEmpty()) {
        qDebug().noquote() << "installation not safe to update:" << folder;
        return false;
    }
    return true;
}

void AutoUpdate::StartUpdate(const QString &url)
{
    if (!prepareDownloadFolders()) {
        // Queued, so that the end of the update is reported after StartUpdate has returned and not
        // from inside the call.
        QMetaObject::invokeMethod(this, &AutoUpdate::fail, Qt::QueuedConnection);
        return;
    }
    qDebug() << downloadFolder();

    // Only one launcher updates at a time; a second one leaves the files alone.
    m_lock = std::make_unique<QLockFile>(downloadFolder() + LauncherFiles::lock());
    // With 0 the lock never counts as stale because of its age, so an update that runs long keeps
    // it. Once taken, it is released only when this object is destroyed.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qDebug() << "another launcher is updating; starting without update";
        m_lock.reset();
        QMetaObject::invokeMethod(this, &AutoUpdate::fail, Qt::QueuedConnection);
        return;
    }
    // Checked above: a real folder of ours, not a link into somebody's files.
    QDir staging(stagingFolder());
    // Partial files from an interrupted run are cleared. This has to follow the lock, or it would
    // delete what another launcher is downloading.
    if (staging.exists())
        staging.removeRecursively();
    makeOwnFolder(stagingFolder(), kOwnerOnly);

    // However slowly the servers answer, the main program starts in the end.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &AutoUpdate::deadlinePassed);
    m_deadline->start(m_deadlineMs);
    m_deadlineAt = QDeadlineTimer(m_deadlineMs);

    m_manifestUrl = url;
    fetchManifest();
}

void AutoUpdate::fetchManifest()
{
    // The empty file name makes the download use the last part of the URL, so "/update.xml" is
    // stored as "update.xml". CheckUpdateFiles looks for LauncherFiles::manifest(), which
    // therefore has to match that part.
    CHttpDownloadFile *download =
        newDownload(m_manifestUrl, QString(), downloadFolder(), manifestLimit);
    connect(download, &CHttpDownloadFile::DownloadFinishedSignal, this,
            &AutoUpdate::ReplyXmlFinished);
    connect(download, &CHttpDownloadFile::DownLoadErrorSignal, this, &AutoUpdate::DownloadXmlError);
    download->StartDownload();
}

void AutoUpdate::deadlinePassed()
{
    if (m_ended)
        return;
    qDebug() << "update took longer than" << m_deadlineMs << "ms, giving up";
    // The downloads go before the update is reported as failed, so none of them can replace a file
    // once the main program may be starting.
    dropRunningDownloads();
    m_downloads.clear();
    fail();
}

void AutoUpdate::stopDeadline()
{
    if (m_deadline)
        m_deadline->stop();
}

void AutoUpdate::dropRunningDownloads()
{
    // The set can be walked here because abandon emits no signal, so downloadEnded does not change
    // it meanwhile.
    for (CHttpDownloadFile *download : qAsConst(m_running)) {
        download->abandon();
        download->deleteLater();
    }
    m_running.clear();
}

void AutoUpdate::ReplyXmlFinished()
{
    downloadEnded(static_cast<CHttpDownloadFile *>(sender()));
    // The signature comes from beside the manifest; only the key decides whether it counts.
    CHttpDownloadFile *download =
        newDownload(m_manifestUrl + kSignatureSuffix, LauncherFiles::manifest() + kSignatureSuffix,
                    downloadFolder(), signatureLimit);
    connect(download, &CHttpDownloadFile::DownloadFinishedSignal, this,
            &AutoUpdate::ReplySignatureFinished);
    connect(download, &CHttpDownloadFile::DownLoadErrorSignal, this, &AutoUpdate::DownloadXmlError);
    download->StartDownload();
}

void AutoUpdate::ReplySignatureFinished()
{
    downloadEnded(static_cast<CHttpDownloadFile *>(sender()));
    CheckUpdateFiles(m_base + QStringLiteral("//") + LauncherFiles::downloadFolder() +
                     QLatin1Char('/') + LauncherFiles::manifest());
}

// Serves the manifest and the signature alike: if either download fails, the update ends and no
// installed file is touched.
void AutoUpdate::DownloadXmlError(QNetworkReply::NetworkError code)
{
    downloadEnded(static_cast<CHttpDownloadFile *>(sender()));
    qDebug() << "manifest download failed" << code;
    fail();
}

// The update ends once, by this or by downloadComplete.
void AutoUpdate::fail()
{
    if (m_ended)
        return;
    m_ended = true;
    stopDeadline();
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
    // Opened only as a test: readAtMost returns empty bytes for an unreadable file, which could
    // then not be told from an empty manifest.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "openforreaderror...";
        return fail();
    }
    file.close();
    bool tooLarge = false;
    const QByteArray xml = readAtMost(path, manifestLimit, &tooLarge);
    if (tooLarge) {
        qDebug() << "manifest larger than" << manifestLimit << "bytes";
        return fail();
    }
    const QByteArray signature = readAtMost(path + kSignatureSuffix, signatureLimit, &tooLarge);
    // The bytes checked here are the same ones that are parsed below; reading the file again could
    // bring in content that was not checked.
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
    // Recorded only once the manifest has passed both the signature check and the parser, so a
    // refused one leaves no timestamp behind.
    UpdateTrust::recordAcceptedTimestamp(m_base, verdict.timestamp);

    // Counts all entries, also those refused or up to date, so each has to reach fileHandled
    // exactly once. With three entries, one refused, one current and one downloaded, it goes 3, 2,
    // 1, 0.
    pending = manifest.files.size();
    emit startDownloadSignal(pending);
    if (pending == 0)
        complete();

    // Every installed file is hashed up front, on all cores; the decisions below
    // then follow the manifest's order.
    QVector<InstallPath::Resolved> targets;
    QStringList paths;
    for (const ManifestEntry &entry : manifest.files) {
        targets << InstallPath::resolve(m_base, entry.dir, entry.name);
        const QString badAttributes = badOptionalAttributes(entry);
        if (targets.last().ok && !badAttributes.isEmpty())
            targets.last() = {false, QString(), badAttributes};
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
        // digests has no element for a refused entry, so hashed moves on only for accepted ones.
        // If entry 0 is refused, entry 1 reads digest 0 and entry 2 reads digest 1.
        if (entry.code == digests.at(hashed++)) {
            qDebug() << "版本一致";
            fileHandled();
            continue;
        }
        // The manifest position travels along, since it names the staging file and is reported
        // with the file name. A stated size becomes the download's limit in place of fileLimit.
        const HeldDownload download{i,
                                    entry.url,
                                    {entry.name, target.path, entry.code, entry.sha256},
                                    entry.size.isEmpty() ? fileLimit : entry.size.toLongLong()};
        if (m_holdDownloads)
            m_held << download;
        else
            startFileDownload(download.index, download.url, download.file, download.sizeLimit);
    }
    // Signalled after the whole manifest has been gone through, so a handler that calls resume at
    // once finds the complete list.
    if (!m_held.isEmpty()) {
        stopDeadline();
        emit downloadsHeld();
    }
}

bool AutoUpdate::holdFetch()
{
    // Only the manifest and its signature can be running while nothing is held.
    if (m_ended || m_fetchHeld || !m_held.isEmpty() || !m_downloads.isEmpty() ||
        m_running.isEmpty())
        return false;
    // This may be a signature fetch whose manifest has already arrived; resume begins again with
    // the manifest, so both are fetched anew.
    dropRunningDownloads();
    stopDeadline();
    m_fetchHeld = true;
    return true;
}

void AutoUpdate::resume()
{
    // Whoever resumes has the window now: nothing more is held, or a manifest that
    // was slow to come and lists files to download would hold them for nobody.
    m_holdDownloads = false;
    // Both are taken out of the members before any download starts, so a second call finds nothing
    // to resume.
    const QVector<HeldDownload> held = std::exchange(m_held, {});
    const bool fetch = std::exchange(m_fetchHeld, false);
    if (held.isEmpty() && !fetch)
        return;
    // With a deadline of 600000 ms, an update held at 20 s and resumed at 80 s gets 520000 ms
    // more. If the time has run out, remainingTime is 0 and the timer fires as soon as the event
    // loop runs.
    if (m_deadline)
        m_deadline->start(int(m_deadlineAt.remainingTime()));
    if (fetch)
        fetchManifest();
    for (const HeldDownload &download : held)
        startFileDownload(download.index, download.url, download.file, download.sizeLimit);
}

void AutoUpdate::startFileDownload(int index, const QString &url, const PendingFile &file,
                                   qint64 sizeLimit)
{
    // Each download gets a staging name of its own, also when two entries name one file.
    CHttpDownloadFile *download = newDownload(url, QString::number(index) + QStringLiteral(".part"),
                                              stagingFolder(), sizeLimit);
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
    // installStaged still needs the map entry, so that is removed afterwards. fileHandled comes
    // last: it may end the update, and by then the file has to be in place.
    installStaged(download);
    m_downloads.remove(download);
    downloadEnded(download);
    fileHandled();
}

// A failed file counts as handled and the installed one stays, so one bad download does not stop
// the rest.
void AutoUpdate::DownloadError(QNetworkReply::NetworkError code)
{
    auto *download = static_cast<CHttpDownloadFile *>(sender());
    qDebug() << "download failed, keeping" << m_downloads.value(download).target << code;
    QFile::remove(download->targetPath());
    m_downloads.remove(download);
    downloadEnded(download);
    fileHandled();
}

void AutoUpdate::installStaged(CHttpDownloadFile *download)
{
    const PendingFile file = m_downloads.value(download);
    const QString staged = download->targetPath();
    // The manifest is signed, so its digest vouches for the content; case does not
    // matter for that check.
    const QString digest = GetFileMd5(staged);
    // An entry without a digest is never installed, since there is nothing to check the content
    // against.
    if (file.code.isEmpty() || digest.compare(file.code, Qt::CaseInsensitive) != 0) {
        qDebug() << "digest mismatch, keeping" << file.target << digest << file.code;
        QFile::remove(staged);
        return;
    }
    // MD5 alone lets a crafted collision through; where the signed manifest
    // names the SHA-256 too, that must match as well.
    if (!file.sha256.isEmpty()) {
        const QString sha256 = FileDigest::sha256(staged);
        if (sha256.compare(file.sha256, Qt::CaseInsensitive) != 0) {
            qDebug() << "sha256 mismatch, keeping" << file.target << sha256 << file.sha256;
            QFile::remove(staged);
            return;
        }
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
        complete();
}

// Means that every entry has been dealt with, not that every file was updated: refused entries and
// failed downloads lead here too.
void AutoUpdate::complete()
{
    if (m_ended)
        return;
    m_ended = true;
    stopDeadline();
    emit downloadComplete();
}
