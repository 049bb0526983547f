#include "shell/core/FileTrust.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace FileTrust {

QString problem(const QString &path, Links links)
{
#ifdef Q_OS_WIN
    // Folders under the user's profile or Program Files are guarded by their ACLs.
    Q_UNUSED(links)
    return QFile::exists(path) ? QString() : QStringLiteral("missing: ") + path;
#else
    struct stat st
    {
    };
    // "folder/" would name what a link points to, not the link.
    QString entry = path;
    while (entry.size() > 1 && entry.endsWith(QLatin1Char('/')))
        entry.chop(1);
    const QByteArray native = QFile::encodeName(entry);
    const int result =
        links == Links::Refuse ? ::lstat(native.constData(), &st) : ::stat(native.constData(), &st);
    if (result != 0)
        return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return path + QStringLiteral(" is a symbolic link");
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return path + QStringLiteral(" belongs to another user (uid %1)").arg(st.st_uid);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return path + QStringLiteral(" is writable by others (mode %1)")
                          .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
#endif
}

} // namespace FileTrust
