/*
 * Wraps libsodium and Qt hashing behind functions on std::string, and adds whole-file reading and
 * atomic writing. initCrypto must succeed before the rest is used. Password hashing and checking
 * pass through one shared gate that bounds their memory use. SecretBox builds on the file, random
 * and base64 helpers to keep one key on disk and to turn secrets into printable text and back.
 */
#include "core/crypto.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

void initCrypto()
{
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

std::string toHex(const unsigned char *data, size_t size, bool upper)
{
    static const char lower[] = "0123456789abcdef";
    static const char upperDigits[] = "0123456789ABCDEF";
    const char *digits = upper ? upperDigits : lower;
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: byte 0xaf gives "af".
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::string randomHex(size_t bytes)
{
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return toHex(reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
}

uint64_t randomU64()
{
    uint64_t v;
    randombytes_buf(&v, sizeof v);
    return v;
}

std::string base64(const std::string &bytes)
{
    // The encoded length includes a terminating zero, which is cut off below.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char *>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

bool fromBase64(const std::string &text, std::string &bytes)
{
    // Decoded data is never longer than its text ("QUJD" gives 3 bytes), so this size is enough
    // until the real length is known.
    bytes.assign(text.size(), '\0');
    size_t length = 0;
    // No characters are ignored and no end pointer is passed, so a space, a line break or trailing
    // text makes the whole decode fail. Use bytes only after a true result.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size(),
                          text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    bytes.resize(length);
    return true;
}

namespace {

// Each interactive Argon2id check takes 64 MiB for its run: a burst of parallel logins
// would take gigabytes. Only this many run at once; the others wait their turn.
class PasswordChecks
{
public:
    static constexpr int parallel = 4;

    // Holds one of the places for as long as it lives. As a scoped object it gives the place back
    // on exceptions too. With 4 places the interactive cost peaks at about 256 MiB.
    class Turn
    {
    public:
        Turn()
        {
            std::unique_lock<std::mutex> lock(mutex());
            freed().wait(lock, [] { return running() < parallel; });
            ++running();
        }
        ~Turn()
        {
            {
                std::lock_guard<std::mutex> lock(mutex());
                --running();
            }
            // One freed place can admit one waiter, so waking a single thread is enough.
            freed().notify_one();
        }
    };

private:
    // Function-local statics are created on first use, in a thread-safe way, and shared by all
    // turns.
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable &freed()
    {
        static std::condition_variable c;
        return c;
    }
    static int &running()
    {
        static int n = 0;
        return n;
    }
};

} // namespace

// The result holds the salt and the cost settings along with the hash, so verifyPassword needs no
// cost argument and the same secret hashes differently each time.
std::string hashPassword(const std::string &secret, HashCost cost)
{
    char out[crypto_pwhash_STRBYTES];
    const bool interactive = cost == HashCost::Interactive;
    const PasswordChecks::Turn turn;
    if (crypto_pwhash_str(
            out, secret.data(), secret.size(),
            interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN,
            interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool verifyPassword(const std::string &hash, const std::string &secret)
{
    // Refuses a missing or overlong hash before waiting for a turn. The limit leaves room for the
    // terminating zero within crypto_pwhash_STRBYTES.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const PasswordChecks::Turn turn;
    return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

// Unsalted on purpose of lookup: the same token always gives the same 64 hex digits.
std::string tokenDigest(const std::string &token)
{
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(token.data()),
                       token.size(), nullptr, 0);
    return toHex(out, sizeof out);
}

std::string md5Hex(const std::string &data, bool upper)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(data.data(), int(data.size())), QCryptographicHash::Md5);
    return toHex(reinterpret_cast<const unsigned char *>(digest.constData()), size_t(digest.size()),
                 upper);
}

std::string sha256Hex(const std::string &data)
{
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    return toHex(out, sizeof out);
}

bool readFile(const std::string &path, std::string &content)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    content.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart. After a failure
    // content may hold a partial read.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFileAtomic(const std::string &path, const std::string &content, unsigned mode)
{
    // The temporary file sits beside the target, since rename is atomic only within one file
    // system. The process id keeps two processes from sharing it.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The umask can reduce the mode given to open, and a leftover file keeps its old mode, so it
    // is set again.
    fchmod(fd, mode);
    size_t done = 0;
    while (done < content.size()) {
        // write may accept only part of the data, so the loop continues from done.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += size_t(n);
    }
    // Flush before the rename, or a crash could leave the final name on incomplete content.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

SecretBox::SecretBox(const std::string &keyPath)
{
    std::string stored;
    if (readFile(keyPath, stored)) {
        struct stat st
        {
        };
        // Any group or other permission bit is refused: 0640 & 077 is 040, not zero.
        if (::stat(keyPath.c_str(), &st) != 0 || (st.st_mode & 077) != 0 || st.st_uid != getuid())
            throw std::runtime_error(keyPath + " must belong to this user with mode 0600");
        if (stored.size() != sizeof key_)
            throw std::runtime_error(keyPath + " is not a key file");
        std::copy(stored.begin(), stored.end(), key_);
        return;
    }
    crypto_secretbox_keygen(key_);
    if (!writeFileAtomic(keyPath, std::string(reinterpret_cast<char *>(key_), sizeof key_), 0600))
        throw std::runtime_error("cannot write " + keyPath);
}

std::string SecretBox::seal(const std::string &plain) const
{
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // Every seal needs a fresh nonce under the same key. It is not secret and is stored in front
    // of the tag and the ciphertext.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.data()), plain.size(),
                          nonce, key_);
    // Five plain bytes make 24 + 16 + 5 = 45 raw bytes, so 60 base64 characters after the prefix.
    return "sb1:" + base64(out);
}

bool SecretBox::open(const std::string &sealed, std::string &plain) const
{
    std::string raw;
    // The size check also keeps the unsigned subtractions below from wrapping around.
    if (sealed.rfind("sb1:", 0) != 0 || !fromBase64(sealed.substr(4), raw) ||
        raw.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    const auto *nonce = reinterpret_cast<const unsigned char *>(raw.data());
    const size_t cipherSize = raw.size() - crypto_secretbox_NONCEBYTES;
    plain.assign(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // False when the key is wrong or any byte was changed; plain must not be used then.
    return crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                      nonce + crypto_secretbox_NONCEBYTES, cipherSize, nonce,
                                      key_) == 0;
}

} // namespace sim
