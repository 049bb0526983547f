/*
 * Makes signing keys and minisign texts with libsodium. generate() has to come first: it starts
 * the library and sizes and fills the three buffers that publicKeyFile() and sign() read. Both
 * texts carry the same 8-byte key id, so a signature can be matched to its public key.
 */
#include "MinisignTestKeys.h"

#include <sodium.h>

namespace {

QByteArray detached(const QByteArray &message, const QByteArray &secretKey)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // No length is asked for, because a detached signature has the fixed size crypto_sign_BYTES
    // that the buffer already has.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

} // namespace

MinisignTestKey MinisignTestKey::generate()
{
    if (sodium_init() < 0)
        qFatal("sodium_init failed");
    MinisignTestKey key;
    key.keyId.resize(8);
    randombytes_buf(key.keyId.data(), 8);
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                        reinterpret_cast<unsigned char *>(key.secretKey.data()));
    return key;
}

QByteArray MinisignTestKey::publicKeyFile() const
{
    return "untrusted comment: minisign public key test\n" +
           (QByteArray("Ed") + keyId + publicKey).toBase64() + '\n';
}

QByteArray MinisignTestKey::sign(const QByteArray &message, const QByteArray &trustedComment,
                                 bool legacy) const
{
    // What the first signature covers: the whole message in the legacy form, otherwise overwritten
    // by its 64-byte digest.
    QByteArray signedPart = message;
    if (!legacy) {
        signedPart.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char *>(signedPart.data()),
                           crypto_generichash_BYTES_MAX,
                           reinterpret_cast<const unsigned char *>(message.constData()),
                           static_cast<unsigned long long>(message.size()), nullptr, 0);
    }
    const QByteArray signature = detached(signedPart, secretKey);
    // The second signature covers the raw 64 signature bytes followed by the comment text, so a
    // changed comment breaks it although the first one still holds.
    const QByteArray global = detached(signature + trustedComment, secretKey);
    return "untrusted comment: signature from minisign secret key\n" +
           (QByteArray(legacy ? "Ed" : "ED") + keyId + signature).toBase64() + '\n' +
           "trusted comment: " + trustedComment + '\n' + global.toBase64() + '\n';
}
