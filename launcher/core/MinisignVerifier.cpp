/*
 * Parses minisign public keys and signature files and checks them over a message held in memory.
 * verify() first settles the layout, algorithm and key id, then checks two Ed25519 signatures: one
 * over the message's digest, one over that signature plus the trusted comment. The comment is
 * handed out only when both hold, so the field readers at the end should be given the comment from
 * a Result whose ok is true. Failures come back as text in the result, not as exceptions.
 */
#include "launcher/core/MinisignVerifier.h"

#include <QList>

#include <sodium.h>

namespace MinisignVerifier {

namespace {

const QByteArray kUntrustedPrefix = QByteArrayLiteral("untrusted comment: ");
const QByteArray kTrustedPrefix = QByteArrayLiteral("trusted comment: ");
constexpr int kKeyIdSize = 8;
constexpr int kSignatureSize = crypto_sign_BYTES;

// sodium_init() returns 0 the first time, 1 when already initialised and -1 on failure. The static
// local runs it once, even with several threads, and a failure is remembered for the life of the
// process.
bool ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict base64: any stray character or wrong padding refuses the line.
bool decodeBase64(const QByteArray &text, int expectedSize, QByteArray *out)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return false;
    // The exact size lets callers cut the bytes at fixed offsets and pass raw pointers to
    // libsodium, which is given no length for keys or signatures. *out is written only on success.
    if (decoded.decoded.size() != expectedSize)
        return false;
    *out = decoded.decoded;
    return true;
}

// Accepts LF and CRLF endings. Empty lines at the end are dropped, but those in between stay and
// count: "a\r\n\n" gives one line, "a\n\nb" gives three.
QList<QByteArray> textLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

Result refused(const QString &why)
{
    Result result;
    result.error = why;
    return result;
}

} // namespace

PublicKey parsePublicKey(const QByteArray &fileText, QString *error)
{
    QList<QByteArray> lines = textLines(fileText);
    if (!lines.isEmpty() && lines.first().startsWith(kUntrustedPrefix))
        lines.removeFirst();
    QByteArray raw;
    // The decoded key is 2 + 8 + 32 = 42 bytes: algorithm, key id, Ed25519 key. The size test
    // comes first, so first() is never called on an empty list.
    if (lines.size() != 1 || !decodeBase64(lines.first().trimmed(), 2 + kKeyIdSize + 32, &raw)) {
        if (error)
            *error = QStringLiteral("public key is not in minisign format");
        return {};
    }
    // The returned key is empty on failure, so isValid() tells the caller even when no error
    // pointer was passed.
    if (!raw.startsWith("Ed")) {
        if (error)
            *error = QStringLiteral("public key is not an Ed25519 key");
        return {};
    }
    PublicKey key;
    key.keyId = raw.mid(2, kKeyIdSize);
    key.key = raw.mid(2 + kKeyIdSize);
    return key;
}

Result verify(const QByteArray &message, const QByteArray &signatureFile, const PublicKey &key)
{
    if (!ensureSodium())
        return refused(QStringLiteral("libsodium could not be initialised"));
    if (!key.isValid())
        return refused(QStringLiteral("no usable public key"));

    const QList<QByteArray> lines = textLines(signatureFile);
    // Four lines are expected: untrusted comment, signature, trusted comment, global signature.
    // The count is tested first because at() needs an existing index.
    if (lines.size() != 4 || !lines.at(0).startsWith(kUntrustedPrefix) ||
        !lines.at(2).startsWith(kTrustedPrefix))
        return refused(QStringLiteral("signature file is not in minisign format"));

    QByteArray signatureBlock;
    // 2 + 8 + 64 = 74 bytes: algorithm, key id, signature.
    if (!decodeBase64(lines.at(1), 2 + kKeyIdSize + kSignatureSize, &signatureBlock))
        return refused(QStringLiteral("signature line is not valid base64 of the right size"));
    const QByteArray algorithm = signatureBlock.left(2);
    if (algorithm == "Ed")
        return refused(QStringLiteral("legacy (non-prehashed) signature refused"));
    if (algorithm != "ED")
        return refused(QStringLiteral("unknown signature algorithm"));
    // The id only tells early that the wrong key is in use; a match proves nothing until the
    // signature check below.
    if (signatureBlock.mid(2, kKeyIdSize) != key.keyId)
        return refused(QStringLiteral("signature made by another key"));
    const QByteArray signature = signatureBlock.mid(2 + kKeyIdSize);

    // The "ED" form signs the unkeyed 64-byte BLAKE2b digest of the message, not the message
    // itself. The digest length is part of the hash's parameters, so a shorter buffer would give a
    // different digest, not a prefix of this one.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       static_cast<unsigned long long>(message.size()), nullptr, 0);
    const auto *publicKey = reinterpret_cast<const unsigned char *>(key.key.constData());
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    digest, sizeof digest, publicKey) != 0)
        return refused(QStringLiteral("file signature does not verify"));

    const QByteArray trustedComment = lines.at(2).mid(kTrustedPrefix.size());
    QByteArray globalSignature;
    if (!decodeBase64(lines.at(3), kSignatureSize, &globalSignature))
        return refused(QStringLiteral("global signature is not valid base64 of the right size"));
    // The global signature covers the 64 raw signature bytes followed by the comment without its
    // prefix. This ties the comment to this very signature, so a comment cannot be moved over from
    // another signature file.
    const QByteArray signedComment = signature + trustedComment;
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char *>(globalSignature.constData()),
            reinterpret_cast<const unsigned char *>(signedComment.constData()),
            static_cast<unsigned long long>(signedComment.size()), publicKey) != 0)
        return refused(QStringLiteral("trusted comment signature does not verify"));

    Result result;
    result.ok = true;
    result.trustedComment = trustedComment;
    return result;
}

QList<QByteArray> trustedCommentFields(const QByteArray &trustedComment, const QByteArray &name)
{
    // The colon belongs to the prefix, so "file" does not match "filename:x". Only the prefix is
    // cut off, so a value may itself contain colons.
    const QByteArray prefix = name + ':';
    QList<QByteArray> values;
    for (const QByteArray &field : trustedComment.split('\t')) {
        const QByteArray trimmed = field.trimmed();
        if (trimmed.startsWith(prefix))
            values << trimmed.mid(prefix.size());
    }
    return values;
}

qint64 trustedTimestamp(const QByteArray &trustedComment)
{
    const QList<QByteArray> values = trustedCommentFields(trustedComment, "timestamp");
    if (values.isEmpty())
        return -1;
    const QByteArray &digits = values.first();
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // toLongLong() accepts a leading sign, so "+5" and "-0" are refused by their first character.
    // Empty, non-numeric or overflowing text clears ok and also ends in -1.
    if (ok && value >= 0 && !digits.startsWith('+') && !digits.startsWith('-'))
        return value;
    return -1;
}

} // namespace MinisignVerifier
