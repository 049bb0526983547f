#include "launcher/core/FileReplacement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FileReplacement {

QString fileMd5(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

#ifdef Q_OS_WIN
bool moveIntoPlace(const QString &staged, const QString &target, QString *error)
{
    QString aside;
    if (QFile::exists(target)) {
        for (int i = 0;; ++i) {
            aside = target + QStringLiteral(".old") + (i ? QString::number(i) : QString());
            if (!QFile::exists(aside) || QFile::remove(aside))
                break;
        }
        if (!QFile::rename(target, aside)) {
            setError(error, QStringLiteral("cannot move the old file aside"));
            return false;
        }
    }
    if (!QFile::rename(staged, target)) {
        if (!aside.isEmpty())
            QFile::rename(aside, target);
        setError(error, QStringLiteral("cannot move the new file into place"));
        return false;
    }
    // Fails while the old program still runs; the next update removes it.
    if (!aside.isEmpty())
        QFile::remove(aside);
    return true;
}
#else
bool moveIntoPlace(const QString &staged, const QString &target, QString *error)
{
    // rename(2) replaces the target in one step.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) !=
        0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}
#endif

} // namespace

bool replaceWith(const QString &staged, const QString &target, QString *error)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir()) {
        setError(error, QStringLiteral("target is a folder"));
        return false;
    }
    if (!QDir().mkpath(targetInfo.absolutePath())) {
        setError(error, QStringLiteral("cannot create folder ") + targetInfo.absolutePath());
        return false;
    }
    if (targetInfo.exists())
        QFile::setPermissions(staged, QFile::permissions(target));
    return moveIntoPlace(staged, target, error);
}

} // namespace FileReplacement
