/*
 * Builds the world a launcher test runs in: a temporary installation that holds the public key,
 * and server routes for a manifest, its signature and the files it names. A manifest goes from
 * fileElement() through withBase() to publish(), and in that order, since publish() signs the
 * exact bytes it is given. After a run the test reads the outcome through readFile(), allFiles()
 * and fileRequests().
 */
#include "UpdateFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

UpdateFixture::UpdateFixture() : m_key(MinisignTestKey::generate())
{
    m_install = m_root.path() + QStringLiteral("/install");
    QDir().mkpath(m_install);
    // Whatever the umask: Miraboot refuses an installation others may write to.
    QFile::setPermissions(m_install, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther);
    writeFile(QStringLiteral("update.pub"), m_key.publicKeyFile());
}

namespace LauncherFiles {

// A file that cannot be opened reads as empty, just like an empty one; use exists() to tell them
// apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    // Whatever the umask: files others may write are not trusted.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                        QFile::ReadGroup | QFile::ReadOther);
}

// Lines are trimmed first, so a carriage return at the end does no harm. The prefix is 8
// characters long: "status: ready" gives "ready". A line with nothing after the prefix loses its
// space in the trimming and is left out.
QStringList statusLines(const QByteArray &output)
{
    QStringList lines;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("status: ")))
            lines << text.mid(8);
    }
    return lines;
}

} // namespace LauncherFiles

void UpdateFixture::writeFile(const QString &relative, const QByteArray &content) const
{
    LauncherFiles::writeFile(m_install + QLatin1Char('/') + relative, content);
}

QByteArray UpdateFixture::readFile(const QString &relative) const
{
    return LauncherFiles::readFile(m_install + QLatin1Char('/') + relative);
}

bool UpdateFixture::exists(const QString &relative) const
{
    return QFileInfo::exists(m_install + QLatin1Char('/') + relative);
}

// Folders are not listed, so an empty one goes unnoticed; hidden files are included.
QStringList UpdateFixture::allFiles() const
{
    QStringList files;
    QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_root.path()).relativeFilePath(it.next());
    files.sort();
    return files;
}

void UpdateFixture::publish(const QByteArray &manifest, qint64 timestamp)
{
    publishRaw(manifest, m_key.sign(manifest, "timestamp:" + QByteArray::number(timestamp)));
}

// A null signature stands for a missing file and is answered with 404, while an empty one that is
// not null is served with status 200.
void UpdateFixture::publishRaw(const QByteArray &manifest, const QByteArray &signature)
{
    m_server.route("GET", "/update.xml", ScriptedReply::ok(manifest, "text/xml"));
    if (signature.isNull())
        m_server.route("GET", "/update.xml.minisig", ScriptedReply::withStatus(404));
    else
        m_server.route("GET", "/update.xml.minisig", ScriptedReply::ok(signature, "text/plain"));
}

void UpdateFixture::serve(const QByteArray &path, const QByteArray &content)
{
    m_server.route("GET", path, ScriptedReply::ok(content, "application/octet-stream"));
}

// Sorted, because downloads that overlap may reach the server in any order; the prefix also covers
// "/update.xml.minisig".
QStringList UpdateFixture::fileRequests() const
{
    QStringList paths;
    for (const RecordedRequest &request : m_server.requests()) {
        if (!request.path().startsWith("/update.xml"))
            paths << QString::fromUtf8(request.path());
    }
    paths.sort();
    return paths;
}

// Upper case, the form AutoUpdate::GetFileMd5() gives.
QString UpdateFixture::md5(const QByteArray &content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
}

// All four values go through one arg() call, so a "%1" inside a name is not filled in again.
QByteArray UpdateFixture::fileElement(const QString &name, const QString &dir, const QString &url,
                                      const QString &code)
{
    return QStringLiteral("<file name=\"%1\" dir=\"%2\" url=\"%3\" code=\"%4\"/>\n")
        .arg(name.toHtmlEscaped(), dir.toHtmlEscaped(), url.toHtmlEscaped(), code.toHtmlEscaped())
        .toUtf8();
}

// Every "@" is replaced, so a manifest cannot use the character for anything else.
QByteArray UpdateFixture::withBase(QByteArray text) const
{
    return text.replace('@', m_server.baseUrl().toUtf8());
}
