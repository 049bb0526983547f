/*
 * Converts a secret to prefixed Base64 text and back, with the platform choosing the scheme at
 * compile time. protect() encodes the secret as UTF-8 and passes it to protectForUser();
 * unprotect() looks at the prefix to decide whether and how to open the value. Outside Windows
 * both directions fetch the key through loadKey(), but only protecting may create it, since a new
 * key could not open an existing box. Failures come back as an empty string, so callers must check
 * for that.
 */
#include "shell/core/SecretProtection.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#ifdef Q_OS_WIN
#include <dpapi.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SecretProtection {
namespace {

// These prefixes are part of the stored format: changing one would make values already saved under
// it read as clear text.
const QLatin1String kSecretBoxPrefix("sb1:");
const QLatin1String kDpapiPrefix("dp1:");

#ifdef Q_OS_WIN

QString protectForUser(const QByteArray &plain)
{
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.data()))};
    DATA_BLOB out{};
    // UI_FORBIDDEN makes the call fail instead of showing a prompt.
    if (!CryptProtectData(&in, L"Miradesk", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return QString();
    // The bytes are copied before LocalFree, because the system allocated the output buffer and
    // the caller must release it.
    const QByteArray blob(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return kDpapiPrefix + QString::fromLatin1(blob.toBase64());
}

QString unprotectForUser(const QString &stored)
{
    const QByteArray blob = QByteArray::fromBase64(stored.mid(kDpapiPrefix.size()).toLatin1());
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE *>(const_cast<char *>(blob.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return QString();
    const QByteArray plain(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    // The system's buffer holds the clear secret, so it is wiped before it is released.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return QString::fromUtf8(plain);
}

#else

// Reads the key, creating it on first use. A key file that another user owns
// or that others may read is refused: it could not keep the password private.
bool loadKey(unsigned char key[crypto_secretbox_KEYBYTES], bool create)
{
    const QString path = keyFilePath();
    const QByteArray native = QFile::encodeName(path);

    if (create)
        QDir().mkpath(QFileInfo(path).absolutePath());
    // The key is created only when no file is there; replacing an existing one would leave every
    // earlier box impossible to open.
    if (create && ::access(native.constData(), F_OK) != 0) {
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        ::chmod(dir.constData(), 0700);
        // O_EXCL lets just one process create the file. A process that loses the race gets EEXIST
        // and goes on to read the winner's key.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            randombytes_buf(key, crypto_secretbox_KEYBYTES);
            const bool ok =
                ::write(fd, key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES);
            ::close(fd);
            // The fresh key is wiped even after a good write: the code below reads it back, so new
            // and old keys pass the same file checks.
            sodium_memzero(key, crypto_secretbox_KEYBYTES);
            if (!ok) {
                ::unlink(native.constData());
                // The partly written file has been removed by now; left in place, its wrong size
                // would make each later load fail.
                return false;
            }
        } else if (errno != EEXIST) {
            return false;
        }
    }

    // O_NOFOLLOW refuses a symbolic link as the last path component, so the checks below apply to
    // the file at this path itself.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // fstat looks at the open descriptor, so the file checked is the file read. The mask 077
    // covers group and others: 0600 passes, 0640 leaves 040 and is refused.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & 077) == 0 && st.st_size == off_t(crypto_secretbox_KEYBYTES);
    if (!ok)
        qWarning() << "SecretProtection: key file refused (owner, mode or size):" << path;
    if (ok)
        ok = ::read(fd, key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES);
    ::close(fd);
    return ok;
}

QString protectForUser(const QByteArray &plain)
{
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, true))
        return QString();
    // The layout is nonce, then authentication tag, then ciphertext as long as the plain text.
    // With a 24-byte nonce and a 16-byte tag, a 10-byte secret makes a 50-byte box.
    QByteArray box(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), 0);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // Each box needs its own nonce, because reusing one under the same key would reveal relations
    // between the secrets. It is stored in the clear, as opening needs it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    return kSecretBoxPrefix + QString::fromLatin1(box.toBase64());
}

QString unprotectForUser(const QString &stored)
{
    const QByteArray box = QByteArray::fromBase64(stored.mid(kSecretBoxPrefix.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    const int headerSize = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Shorter data cannot hold a nonce and a tag, and would make the plain-text size below
    // negative. A box of exactly this size is an empty secret.
    if (box.size() < headerSize)
        return QString();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, false))
        return QString();
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plain(box.size() - headerSize, 0);
    // The length passed covers tag and ciphertext, without the nonce. A wrong key or a changed
    // byte fails the tag check and gives a non-zero result.
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        quint64(box.size()) - crypto_secretbox_NONCEBYTES, nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return QString();
    return QString::fromUtf8(plain);
}

#endif

bool sodiumReady()
{
    // sodium_init returns 1 when the library is already initialised, so only negative values mean
    // failure. The static keeps the first outcome for the whole run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString keyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Miradesk/secret.key");
}

QString protect(const QString &secret)
{
    if (!sodiumReady())
        return QString();
    return protectForUser(secret.toUtf8());
}

QString unprotect(const QString &stored)
{
#ifdef Q_OS_WIN
    if (stored.startsWith(kDpapiPrefix))
        return unprotectForUser(stored);
#endif
    if (stored.startsWith(kSecretBoxPrefix)) {
#ifdef Q_OS_WIN
        // This build has no code to open a secretbox, and falling through would hand back the
        // protected text as if it were the secret.
        return QString();
#else
        return sodiumReady() ? unprotectForUser(stored) : QString();
#endif
    }
    return stored;
}

} // namespace SecretProtection
