#pragma once

#include <QByteArray>
#include <QString>

// Whether a downloaded manifest may be used: it must carry a minisign signature by
// the key the installation trusts, and its signed timestamp must not be older than
// the last one accepted (an old, validly signed manifest would roll files back).
// When the signed comment names the signed file ("file:NAME", as minisign writes
// it), the name must be the manifest's.
namespace UpdateTrust {

struct Verdict
{
    bool ok = false;
    QString error;
    qint64 timestamp = -1;
};

// `base` is the installation folder.
Verdict checkManifest(const QString &base, const QByteArray &manifest,
                      const QByteArray &signatureFile);

// The timestamp last accepted, 0 when none was recorded yet.
qint64 lastAcceptedTimestamp(const QString &base);
bool recordAcceptedTimestamp(const QString &base, qint64 timestamp);

} // namespace UpdateTrust
