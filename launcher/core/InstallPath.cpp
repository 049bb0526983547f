#include "launcher/core/InstallPath.h"

#include "launcher/core/LauncherFiles.h"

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

// Windows ignores case, anything from a ":" on (a stream of the file) and trailing
// dots and spaces when it looks a name up, so "UPDATE.PUB." is the key file there.
// Names are compared that way on every platform.
QString comparable(QString segment)
{
    const int colon = segment.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        segment.truncate(colon);
    while (segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' ')))
        segment.chop(1);
    return segment.toCaseFolded();
}

// The launcher's own files decide what the installation trusts; the server that
// the trust is about must not be able to replace them.
QString reservedPart(const QString &relative)
{
    const QStringList segments = relative.split(QLatin1Char('/'));
    const QString first = comparable(segments.first());
    if (first == comparable(LauncherFiles::downloadFolder()))
        return QStringLiteral("the launcher's own folder");
    if (segments.size() == 1 && (first == comparable(LauncherFiles::publicKey()) ||
                                 first == comparable(LauncherFiles::timestamp())))
        return QStringLiteral("a trust file");
    return QString();
}

// Where `path` leads once links are followed: the nearest existing folder on the
// way, resolved, plus the rest of the path.
QString realPath(const QString &path)
{
    QString existing = path;
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QString();
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + rest;
}

// `path` relative to `root` when it lies below it, else empty.
QString relativeTo(const QString &root, const QString &path)
{
    if (root.isEmpty() || !path.startsWith(root + QLatin1Char('/')))
        return QString();
    return path.mid(root.size() + 1);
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
    // Checked on the path as written and on where it leads through links.
    for (const QString &relative :
         {relativeTo(root, path), relativeTo(realPath(root), realPath(path))}) {
        const QString why = relative.isEmpty() ? QString() : reservedPart(relative);
        if (!why.isEmpty())
            return refused(QStringLiteral("names ") + why + QStringLiteral(": ") + path);
    }

    Resolved result;
    result.ok = true;
    result.path = path;
    return result;
}

} // namespace InstallPath
