#pragma once

#include <QByteArray>
#include <QList>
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

// The values of every "name:value" field of a trusted comment, in order. minisign
// writes "timestamp:N\tfile:NAME\thashed"; a comment given with -t may hold any fields.
QList<QByteArray> trustedCommentFields(const QByteArray &trustedComment, const QByteArray &name);

// The N of the first "timestamp:N" in a trusted comment; -1 when absent or not a number.
qint64 trustedTimestamp(const QByteArray &trustedComment);

} // namespace MinisignVerifier
