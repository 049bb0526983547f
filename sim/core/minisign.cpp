/*
 * Keeps an Ed25519 key pair on disk in minisign's text formats and signs content with it.
 * loadOrCreate either parses and verifies the secret file or generates a new pair, and in both
 * cases writes the public file from the result. The key id, secret and public bytes it fills are
 * all that the signing and formatting methods read, so they need no file access.
 */
#include "core/minisign.h"

#include "core/crypto.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// Secret key record: "Ed" kdf(2) "B2" salt(32) opslimit(8) memlimit(8) keyid(8) sk(64) chk(32).
constexpr size_t secretRecordSize = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;

// BLAKE2b-256 over the algorithm tag, the key id and the secret, in that order. Loading and saving
// both use it, so a change here makes existing key files fail.
void checksum(const unsigned char keyId[8], const unsigned char secret[64], unsigned char out[32])
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>("Ed"), 2);
    crypto_generichash_update(&state, keyId, 8);
    crypto_generichash_update(&state, secret, 64);
    crypto_generichash_final(&state, out, 32);
}

// Extracts the base64 line below the comment line. Without a newline it returns an empty string,
// which the caller's size check rejects; trailing carriage returns and spaces are cut so they
// don't reach the decoder.
std::string secondLine(const std::string &file)
{
    const size_t first = file.find('\n');
    if (first == std::string::npos)
        return {};
    const size_t second = file.find('\n', first + 1);
    std::string line = file.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                          : second - first - 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

} // namespace

MinisignKey MinisignKey::loadOrCreate(const std::string &secretPath, const std::string &publicPath)
{
    MinisignKey key;
    std::string stored;
    if (readFile(secretPath, stored)) {
        struct stat st
        {
        };
        // Any permission bit for group or others is refused: 0640 & 077 gives 040. An owner-only
        // 0400 also passes.
        if (::stat(secretPath.c_str(), &st) != 0 || (st.st_mode & 077) != 0)
            throw std::runtime_error(secretPath + " must have mode 0600");
        std::string raw;
        // The tag holds zero bytes, so its length of 6 is given explicitly. The two zeros after
        // "Ed" mean no key derivation; a password-protected key fails here.
        if (!fromBase64(secondLine(stored), raw) || raw.size() != secretRecordSize ||
            raw.compare(0, 6, std::string("Ed\0\0B2", 6)) != 0)
            throw std::runtime_error(secretPath + " is not an unencrypted minisign secret key");
        // Moves past 6 tag bytes, 32 of salt and 16 of limits to offset 54. From there the id is
        // at 0, the secret at 8 and the checksum at 72, ending at 158, the record size.
        const auto *p = reinterpret_cast<const unsigned char *>(raw.data()) + 2 + 2 + 2 + 32 + 16;
        std::memcpy(key.keyId_, p, 8);
        std::memcpy(key.secret_, p + 8, 64);
        unsigned char chk[32];
        checksum(key.keyId_, key.secret_, chk);
        if (std::memcmp(chk, p + 72, 32) != 0)
            throw std::runtime_error(secretPath + " fails its checksum");
        // The record has no separate public key field, so the public half is taken from the
        // secret.
        crypto_sign_ed25519_sk_to_pk(key.public_, key.secret_);
    } else {
        crypto_sign_keypair(key.public_, key.secret_);
        randombytes_buf(key.keyId_, sizeof key.keyId_);
        std::string raw(secretRecordSize, '\0');
        auto *p = reinterpret_cast<unsigned char *>(raw.data());
        std::memcpy(p, "Ed\0\0B2", 6);
        p += 6 + 32 + 16; // salt and limits stay zero: no key derivation
        std::memcpy(p, key.keyId_, 8);
        std::memcpy(p + 8, key.secret_, 64);
        checksum(key.keyId_, key.secret_, p + 72);
        const std::string file =
            "untrusted comment: Mirasim update signing key (unencrypted)\n" + base64(raw) + "\n";
        sodium_memzero(raw.data(), raw.size());
        if (!writeFileAtomic(secretPath, file, 0600))
            throw std::runtime_error("cannot write " + secretPath);
    }
    // Also runs after a load, which restores a missing or outdated public file.
    if (!writeFileAtomic(publicPath, key.publicKeyFile()))
        throw std::runtime_error("cannot write " + publicPath);
    return key;
}

std::string MinisignKey::keyIdHex() const
{
    // minisign shows the id as the little-endian number in upper-case hex.
    unsigned char reversed[8];
    // Id bytes 01 02 03 04 05 06 07 08 are shown as 0807060504030201.
    for (int i = 0; i < 8; ++i)
        reversed[i] = keyId_[7 - i];
    return toHex(reversed, 8, true);
}

std::string MinisignKey::publicKeyFile() const
{
    std::string raw("Ed", 2);
    raw.append(reinterpret_cast<const char *>(keyId_), 8);
    raw.append(reinterpret_cast<const char *>(public_), 32);
    return "untrusted comment: minisign public key " + keyIdHex() + "\n" + base64(raw) + "\n";
}

std::string MinisignKey::sign(const std::string &content, const std::string &trustedComment) const
{
    // The maximum is 64 bytes, which makes this the 512-bit hash that the prehashed form requires.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(content.data()),
                       content.size(), nullptr, 0);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, hash, sizeof hash, secret_);

    // The second signature covers the first one's bytes followed by the comment, so neither can be
    // swapped without failing verification.
    std::string global(reinterpret_cast<const char *>(signature), sizeof signature);
    global += trustedComment;
    unsigned char globalSignature[crypto_sign_BYTES];
    crypto_sign_detached(globalSignature, nullptr,
                         reinterpret_cast<const unsigned char *>(global.data()), global.size(),
                         secret_);

    // Upper-case "ED" marks a prehashed signature, unlike the "Ed" in the key files. The result is
    // read line by line, so trustedComment must not contain a newline.
    std::string line("ED", 2);
    line.append(reinterpret_cast<const char *>(keyId_), 8);
    line.append(reinterpret_cast<const char *>(signature), sizeof signature);
    return "untrusted comment: signature from Mirasim update key\n" + base64(line) +
           "\ntrusted comment: " + trustedComment + "\n" +
           base64(std::string(reinterpret_cast<const char *>(globalSignature),
                              sizeof globalSignature)) +
           "\n";
}

} // namespace sim
