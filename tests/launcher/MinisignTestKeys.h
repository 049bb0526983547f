#pragma once

#include <QByteArray>

// Makes minisign keys and signatures in tests, byte for byte as minisign writes
// them, so the launcher can be checked against good and deliberately broken ones.
struct MinisignTestKey
{
    QByteArray keyId;     // 8 bytes
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes

    static MinisignTestKey generate();

    // "untrusted comment: ..." + base64("Ed" + key id + public key)
    QByteArray publicKeyFile() const;

    // The four-line .minisig text. `legacy` signs the message itself ("Ed" form)
    // instead of its BLAKE2b-512 digest ("ED" form).
    QByteArray sign(const QByteArray &message, const QByteArray &trustedComment,
                    bool legacy = false) const;
};
