/*
 * Decides whether a downloaded manifest may be used and keeps the signed time of the last accepted
 * one in the installation folder. checkManifest() loads the installation's key, verifies the
 * signature, then tests the signed comment's file name and timestamp against the stored time. It
 * only reads that time; the caller stores a new one through recordAcceptedTimestamp(), using the
 * timestamp from the verdict.
 */
#include "launcher/core/UpdateTrust.h"

#include "launcher/core/FileReplacement.h"
#include "launcher/core/LauncherFiles.h"
#include "launcher/core/MinisignVerifier.h"

#include <QDebug>
#include <QFile>

namespace UpdateTrust {

namespace {

Verdict refused(const QString &why)
{
    Verdict verdict;
    verdict.error = why;
    return verdict;
}

} // namespace

Verdict checkManifest(const QString &base, const QByteArray &manifest,
                      const QByteArray &signatureFile)
{
    QFile keyFile(base + QLatin1Char('/') + LauncherFiles::publicKey());
    if (!keyFile.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("no trusted key file ") + keyFile.fileName());
    QString keyError;
    const MinisignVerifier::PublicKey key =
        MinisignVerifier::parsePublicKey(keyFile.readAll(), &keyError);
    // parsePublicKey() returns an empty key when it fails, and keyError then says why.
    if (!key.isValid())
        return refused(keyError);

    const MinisignVerifier::Result signature =
        MinisignVerifier::verify(manifest, signatureFile, key);
    if (!signature.ok)
        return refused(signature.error);

    // minisign names the signed file in the comment; a signature of another
    // document from the same key must not pass for the manifest.
    for (const QByteArray &file :
         MinisignVerifier::trustedCommentFields(signature.trustedComment, "file")) {
        // Every file field must match, so one wrong name among several refuses the manifest. A
        // comment without such a field passes this loop.
        if (file != LauncherFiles::manifest().toUtf8())
            return refused(QStringLiteral("signature was made for another file: ") +
                           QString::fromUtf8(file));
    }

    const qint64 timestamp = MinisignVerifier::trustedTimestamp(signature.trustedComment);
    if (timestamp < 0)
        return refused(QStringLiteral("signed comment has no timestamp"));
    const qint64 last = lastAcceptedTimestamp(base);
    // An equal timestamp is accepted, since the same manifest is normally checked again at later
    // starts. With 200 stored, 200 and 201 pass and 199 is refused.
    if (timestamp < last)
        return refused(QStringLiteral("manifest older than the one accepted before (%1 < %2)")
                           .arg(timestamp)
                           .arg(last));

    Verdict verdict;
    verdict.ok = true;
    verdict.timestamp = timestamp;
    return verdict;
}

// A missing or unreadable file, or content that is not a positive number, counts as 0. No
// timestamp that reaches the comparison in checkManifest() is below that.
qint64 lastAcceptedTimestamp(const QString &base)
{
    QFile file(base + QLatin1Char('/') + LauncherFiles::timestamp());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

bool recordAcceptedTimestamp(const QString &base, qint64 timestamp)
{
    const QString path = base + QLatin1Char('/') + LauncherFiles::timestamp();
    const QByteArray content = QByteArray::number(timestamp) + '\n';
    // Most starts accept the manifest accepted last time: the file already says so,
    // and rewriting it costs two waits for the disk.
    QFile recorded(path);
    // One byte more than needed is requested so that a longer file does not match: for "1700\n" up
    // to 6 bytes are read, and a sixth byte makes the comparison fail.
    if (recorded.open(QIODevice::ReadOnly) && recorded.read(content.size() + 1) == content)
        return true;
    QString error;
    // False means only that the time was not stored; the verdict given earlier is not affected.
    if (FileReplacement::replaceContent(path, content, &error))
        return true;
    qDebug() << "cannot record the accepted timestamp:" << error;
    return false;
}

} // namespace UpdateTrust
