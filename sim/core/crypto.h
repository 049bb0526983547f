#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Initialises libsodium; call once before any other function here.
void initCrypto();

std::string randomHex(size_t bytes);
uint64_t randomU64();
std::string toHex(const unsigned char *data, size_t size, bool upper = false);
std::string base64(const std::string &bytes);
bool fromBase64(const std::string &text, std::string &bytes);

// Argon2id hash (libsodium crypto_pwhash_str) of a secret; verify compares in constant time.
// People's passwords get the interactive cost; random secrets made here (the seeded
// accounts' 10-character passwords) need no stretching and get the minimum cost.
// At most four hashes or checks run at once (64 MiB each at the interactive cost).
enum class HashCost
{
    Interactive,
    RandomSecret
};
std::string hashPassword(const std::string &secret, HashCost cost = HashCost::Interactive);
bool verifyPassword(const std::string &hash, const std::string &secret);

// Tokens are stored by a keyless BLAKE2b digest so a copy of the database holds no token.
std::string tokenDigest(const std::string &token);

std::string md5Hex(const std::string &data, bool upper = false);
std::string sha256Hex(const std::string &data); // lower case

// Reads a file whole, writes one atomically (temp + rename) with the given mode.
bool readFile(const std::string &path, std::string &content);
bool writeFileAtomic(const std::string &path, const std::string &content, unsigned mode = 0644);

// Secrets the service must give back later (a sub-account's platform password): sealed
// with XSalsa20-Poly1305 under a random key kept in the data folder with mode 0600.
class SecretBox
{
public:
    explicit SecretBox(const std::string &keyPath);
    std::string seal(const std::string &plain) const;
    bool open(const std::string &sealed, std::string &plain) const;

private:
    unsigned char key_[32];
};

} // namespace sim
