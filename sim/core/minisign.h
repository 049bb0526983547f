#pragma once

#include <string>

namespace sim {

// An Ed25519 signing key in minisign's formats: the public key file ("update.pub") that a
// launcher trusts, and an unencrypted secret key file (mode 0600) that the minisign tool
// can also use ("minisign -S -s update.key").
class MinisignKey
{
public:
    // Loads the key pair from the folder, or makes one on first start.
    static MinisignKey loadOrCreate(const std::string &secretPath, const std::string &publicPath);

    // The whole .minisig text for `content` in the prehashed "ED" form: BLAKE2b-512 of the
    // content signed with Ed25519, and a global signature over the trusted comment.
    std::string sign(const std::string &content, const std::string &trustedComment) const;

    std::string publicKeyFile() const;
    std::string keyIdHex() const;

private:
    unsigned char keyId_[8];
    unsigned char secret_[64];
    unsigned char public_[32];
};

} // namespace sim
