#include "launcher/core/UpdateTrust.h"

#include "launcher/core/MinisignVerifier.h"

#include <QFile>
#include <QSaveFile>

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
    QFile keyFile(base + QLatin1Char('/') + publicKeyFileName());
    if (!keyFile.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("no trusted key file ") + keyFile.fileName());
    QString keyError;
    const MinisignVerifier::PublicKey key =
        MinisignVerifier::parsePublicKey(keyFile.readAll(), &keyError);
    if (!key.isValid())
        return refused(keyError);

    const MinisignVerifier::Result signature =
        MinisignVerifier::verify(manifest, signatureFile, key);
    if (!signature.ok)
        return refused(signature.error);

    const qint64 timestamp = MinisignVerifier::trustedTimestamp(signature.trustedComment);
    if (timestamp < 0)
        return refused(QStringLiteral("signed comment has no timestamp"));
    const qint64 last = lastAcceptedTimestamp(base);
    if (timestamp < last)
        return refused(QStringLiteral("manifest older than the one accepted before (%1 < %2)")
                           .arg(timestamp)
                           .arg(last));

    Verdict verdict;
    verdict.ok = true;
    verdict.timestamp = timestamp;
    return verdict;
}

qint64 lastAcceptedTimestamp(const QString &base)
{
    QFile file(base + QLatin1Char('/') + timestampFileName());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

bool recordAcceptedTimestamp(const QString &base, qint64 timestamp)
{
    QSaveFile file(base + QLatin1Char('/') + timestampFileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(timestamp) + '\n');
    return file.commit();
}

} // namespace UpdateTrust
