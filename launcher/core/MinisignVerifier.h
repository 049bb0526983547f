#pragma once

#include <QByteArray>
#include <QString>

// Checks detached minisign signatures with libsodium. Only the prehashed "ED" form
// that our update server publishes is accepted; the legacy "Ed" form is refused so
// that nobody can fall back to a form the server never uses.
namespace MinisignVerifier {

struct PublicKey
{
    QByteArray keyId; // 8 bytes, as stored (little-endian)
    QByteArray key;   // 32 bytes Ed25519
    bool isValid() const { return keyId.size() == 8 && key.size() == 32; }
};

struct Result
{
    bool ok = false;
    QString error;             // why the signature was refused, for the log
    QByteArray trustedComment; // without the "trusted comment: " prefix
};

// Reads a public key file as minisign writes it ("untrusted comment: ..." then the
// base64 line). A file holding only the base64 line is read too.
PublicKey parsePublicKey(const QByteArray &fileText, QString *error = nullptr);

// Verifies `signatureFile` (the four-line .minisig text) over `message`.
Result verify(const QByteArray &message, const QByteArray &signatureFile, const PublicKey &key);

// The N of "timestamp:N" in a trusted comment, as minisign writes it
// ("timestamp:N\tfile:...\thashed" or a comment given with -t); -1 when absent.
qint64 trustedTimestamp(const QByteArray &trustedComment);

} // namespace MinisignVerifier
