#include "launcher/core/FileReplacement.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FileReplacement {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

#ifdef Q_OS_WIN
bool flushFile(const QString &path)
{
    // FlushFileBuffers needs a handle with write access.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != 0;
}

// NTFS writes a rename asked for with MOVEFILE_WRITE_THROUGH to disk before the
// call returns, so there is no folder left to flush.
bool flushFolder(const QString &)
{
    return true;
}

bool renameWriteThrough(const QString &from, const QString &to)
{
    return MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_WRITE_THROUGH) != 0;
}

// A running program cannot be overwritten but can be renamed, so the old file is
// moved aside first and removed when possible.
bool systemMoveIntoPlace(const QString &staged, const QString &target)
{
    QString aside;
    if (QFile::exists(target)) {
        for (int i = 0;; ++i) {
            aside = target + QStringLiteral(".old") + (i ? QString::number(i) : QString());
            if (!QFile::exists(aside) || QFile::remove(aside))
                break;
        }
        if (!renameWriteThrough(target, aside))
            return false;
    }
    if (!renameWriteThrough(staged, target)) {
        if (!aside.isEmpty())
            renameWriteThrough(aside, target);
        return false;
    }
    // Fails while the old program still runs; the next update removes it.
    if (!aside.isEmpty())
        QFile::remove(aside);
    return true;
}
#else
bool syncDescriptor(int fd)
{
#ifdef F_FULLFSYNC
    // fsync on macOS leaves the data in the drive's cache; this flushes it.
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return true;
#endif
    return ::fsync(fd) == 0;
}

bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = syncDescriptor(fd);
    ::close(fd);
    return synced;
}

bool flushFile(const QString &path)
{
    return syncPath(path, O_RDONLY);
}

bool flushFolder(const QString &folder)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

// rename(2) replaces the target in one step.
bool systemMoveIntoPlace(const QString &staged, const QString &target)
{
    return std::rename(QFile::encodeName(staged).constData(),
                       QFile::encodeName(target).constData()) == 0;
}
#endif

DiskSteps &currentSteps()
{
    static DiskSteps steps = systemDiskSteps();
    return steps;
}

QString systemError()
{
#ifdef Q_OS_WIN
    return QStringLiteral("system error %1").arg(GetLastError());
#else
    return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

} // namespace

DiskSteps systemDiskSteps()
{
    return {flushFile, systemMoveIntoPlace, flushFolder};
}

DiskSteps setDiskSteps(const DiskSteps &steps)
{
    const DiskSteps previous = currentSteps();
    currentSteps() = steps;
    return previous;
}

bool replaceWith(const QString &staged, const QString &target, QString *error)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir()) {
        setError(error, QStringLiteral("target is a folder"));
        return false;
    }
    const QString folder = targetInfo.absolutePath();
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create folder ") + folder);
        return false;
    }
    if (targetInfo.exists())
        QFile::setPermissions(staged, QFile::permissions(target));

    const DiskSteps &steps = currentSteps();
    // Without this a power cut soon after the rename can leave an empty file under
    // the target's name: the rename reached the disk, the content did not.
    if (!steps.syncFile(staged)) {
        setError(error, QStringLiteral("cannot sync the new file: ") + systemError());
        return false;
    }
    if (!steps.moveIntoPlace(staged, target)) {
        setError(error, QStringLiteral("cannot move the new file into place: ") + systemError());
        return false;
    }
    // The file is in place either way; an unsynced folder may only bring back the
    // old file after a power cut.
    if (!steps.syncFolder(folder))
        qDebug() << "cannot sync folder" << folder << systemError();
    return true;
}

bool replaceContent(const QString &target, const QByteArray &content, QString *error)
{
    const QString staged = target + QStringLiteral(".new");
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size() || !file.flush()) {
        setError(error, QStringLiteral("cannot write ") + staged);
        file.close();
        QFile::remove(staged);
        return false;
    }
    file.close();
    if (!replaceWith(staged, target, error)) {
        QFile::remove(staged);
        return false;
    }
    return true;
}

} // namespace FileReplacement
