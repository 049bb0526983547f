// The update signature: the minisign public key file, the four-line signature
// file and the fields of its trusted comment. Ed25519 signatures are
// deterministic, so a signature file the verifier accepts must be exactly what
// the secret key makes for that message and comment; and whatever is signed
// with the key must verify, with its comment, and nothing else must.
//
// Input: the signed file; after the first zero byte, a key file, signature
// file or trusted comment (all three are tried).
#include "FuzzSupport.h"
#include "launcher/MinisignTestKeys.h"
#include "launcher/core/MinisignVerifier.h"

#include <sodium.h>

FUZZ_STARTS_QT

namespace {

// One key for the whole run, the same in every run so findings reproduce.
const MinisignTestKey &signingKey()
{
    static const MinisignTestKey key = [] {
        MinisignTestKey k = MinisignTestKey::generate();
        unsigned char seed[crypto_sign_SEEDBYTES] = {42};
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(k.publicKey.data()),
                                 reinterpret_cast<unsigned char *>(k.secretKey.data()), seed);
        k.keyId = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        return k;
    }();
    return key;
}

QList<QByteArray> lines(const QByteArray &file)
{
    QList<QByteArray> out = file.split('\n');
    for (QByteArray &line : out)
        if (line.endsWith('\r'))
            line.chop(1);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const auto [message, text] = Fuzz::halves(input);
    const MinisignTestKey &signer = signingKey();

    // The key file.
    QString error;
    const MinisignVerifier::PublicKey parsed = MinisignVerifier::parsePublicKey(text, &error);
    FUZZ_CHECK(parsed.isValid() == error.isEmpty());
    const MinisignVerifier::PublicKey key =
        MinisignVerifier::parsePublicKey(signer.publicKeyFile());
    FUZZ_CHECK(key.isValid() && key.key == signer.publicKey && key.keyId == signer.keyId);

    // The signature file: accepted only when it is the key's own signature.
    const MinisignVerifier::Result given = MinisignVerifier::verify(message, text, key);
    if (given.ok) {
        const QList<QByteArray> made = lines(signer.sign(message, given.trustedComment));
        const QList<QByteArray> seen = lines(text);
        // Compared decoded: base64 may spell the same bytes more than one way.
        FUZZ_CHECK(QByteArray::fromBase64(made.at(1)) == QByteArray::fromBase64(seen.at(1)) &&
                   QByteArray::fromBase64(made.at(3)) == QByteArray::fromBase64(seen.at(3)));
    } else {
        FUZZ_CHECK(!given.error.isEmpty() && given.trustedComment.isEmpty());
    }

    // The text as a trusted comment, signed with the key.
    QByteArray comment = text.left(512);
    comment.replace('\n', ' ').replace('\r', ' ');
    const QByteArray signature = signer.sign(message, comment);
    const MinisignVerifier::Result good = MinisignVerifier::verify(message, signature, key);
    FUZZ_CHECK(good.ok && good.trustedComment == comment);
    FUZZ_CHECK(!MinisignVerifier::verify(message + 'x', signature, key).ok);
    FUZZ_CHECK(!MinisignVerifier::verify(message, signer.sign(message, comment, true), key).ok);
    if (!parsed.isValid() || parsed.key != key.key)
        FUZZ_CHECK(!MinisignVerifier::verify(message, signature, parsed).ok);

    // Its fields, and a timestamp written the way minisign writes it.
    const qint64 stamp = MinisignVerifier::trustedTimestamp(comment);
    const QList<QByteArray> stamps = MinisignVerifier::trustedCommentFields(comment, "timestamp");
    FUZZ_CHECK(stamp == -1 || (!stamps.isEmpty() && stamps.first().toLongLong() == stamp));
    const qint64 n = qint64(qChecksum(message.constData(), uint(message.size()))) * 1000003;
    const QByteArray written = "timestamp:" + QByteArray::number(n) +
                               "\tfile:" + message.left(64).replace('\t', ' ') + "\thashed";
    FUZZ_CHECK(MinisignVerifier::trustedTimestamp(written) == n);
    return 0;
}
