#include "launcher/core/InstallPath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace InstallPath {

namespace {

Resolved refused(const QString &reason)
{
    Resolved result;
    result.reason = reason;
    return result;
}

// Checked on every platform: a manifest written for Windows must not reach outside
// the installation on another system either, so "\" counts as a separator too.
QString unsafePart(const QString &part)
{
    if (part.startsWith(QLatin1Char('/')) || part.startsWith(QLatin1Char('\\')))
        return QStringLiteral("absolute path");
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(part).hasMatch())
        return QStringLiteral("drive letter");
    const QStringList segments = part.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".."))
            return QStringLiteral("\"..\" in path");
    }
    return QString();
}

} // namespace

Resolved resolve(const QString &base, const QString &dir, const QString &name)
{
    if (name.isEmpty())
        return refused(QStringLiteral("empty name"));
    for (const QString &part : {dir, name}) {
        const QString why = unsafePart(part);
        if (!why.isEmpty())
            return refused(why + QStringLiteral(": ") + part);
    }

    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(base));
    QString relative = dir;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString fileName = name;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path =
        QDir::cleanPath(root + QLatin1Char('/') + relative + QLatin1Char('/') + fileName);
    if (!path.startsWith(root + QLatin1Char('/')) || path.size() <= root.size() + 1)
        return refused(QStringLiteral("leaves the installation: ") + dir + QLatin1Char('/') + name);
    if (QFileInfo(path).isDir())
        return refused(QStringLiteral("names a folder: ") + path);

    Resolved result;
    result.ok = true;
    result.path = path;
    return result;
}

} // namespace InstallPath
