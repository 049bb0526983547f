#include "launcher/core/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace FileDigest {

namespace {

// Large enough that the per-read cost vanishes, small enough to stay in the
// core's cache between the read and the hash.
constexpr qint64 kBlockSize = 256 * 1024;

QString digestOf(const QString &path, char *block,
                 QCryptographicHash::Algorithm algorithm = QCryptographicHash::Md5)
{
    if (!QFileInfo(path).isFile())
        return QString();
    // Unbuffered: the blocks go straight from the system into our buffer, and
    // each file is read once.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    QCryptographicHash hash(algorithm);
    for (;;) {
        const qint64 got = file.read(block, kBlockSize);
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        hash.addData(block, int(got));
    }
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

} // namespace

QString md5(const QString &path)
{
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    return digestOf(path, block.get());
}

QString sha256(const QString &path)
{
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    return digestOf(path, block.get(), QCryptographicHash::Sha256);
}

QVector<QString> md5All(const QStringList &paths)
{
    QStringList distinct;
    QHash<QString, int> slot;
    for (const QString &path : paths) {
        if (!slot.contains(path)) {
            slot.insert(path, distinct.size());
            distinct << path;
        }
    }

    // Every thread takes the next file from a shared counter and writes its
    // digest to the file's own place, so no lock is needed.
    std::vector<QString> digests(size_t(distinct.size()));
    std::atomic<int> next{0};
    auto work = [&] {
        const std::unique_ptr<char[]> block(new char[kBlockSize]);
        for (int i = next++; i < distinct.size(); i = next++)
            digests[size_t(i)] = digestOf(distinct.at(i), block.get());
    };
    // The calling thread takes a share as well.
    const int threads = std::max(1, std::min(QThread::idealThreadCount(), int(distinct.size())));
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();

    QVector<QString> result;
    result.reserve(paths.size());
    for (const QString &path : paths)
        result << digests.at(size_t(slot.value(path)));
    return result;
}

} // namespace FileDigest
