#include "launcher/core/FileDigest.h"

#include "launcher/core/Md5Rounds.h"
#ifdef MIRABOOT_MD5_AVX2
#include "launcher/core/Md5x8.h"
#endif

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace FileDigest {

namespace {

// Large enough that the per-read cost vanishes, small enough to stay in the
// core's cache between the read and the hash.
constexpr qint64 kBlockSize = 256 * 1024;
constexpr int kLanes = 8;
constexpr int kMd5Block = 64;

struct WordOps
{
    using Word = uint32_t;
    static Word add(Word x, Word y) { return x + y; }
    static Word bitAnd(Word x, Word y) { return x & y; }
    static Word bitOr(Word x, Word y) { return x | y; }
    static Word bitXor(Word x, Word y) { return x ^ y; }
    static Word bitNot(Word x) { return ~x; }
    static Word constant(uint32_t k) { return k; }
    template <int S> static Word rotateLeft(Word x) { return (x << S) | (x >> (32 - S)); }
};

QString hexOf(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex().toUpper());
}

// One file in one lane of a worker: its unhashed bytes are buffer[start, end).
struct Lane
{
    int slot = -1; // the file's place in the result, -1 while the lane is idle
    std::unique_ptr<QFile> file;
    unsigned char *buffer = nullptr; // kBlockSize plus room for the final padding
    qint64 start = 0;
    qint64 end = 0;
    quint64 length = 0; // bytes read so far
    bool padded = false;
};

// Hashes files taken from a shared queue, up to kLanes of them at once: with
// AVX2 the lanes run side by side in one register, which multiplies what one
// core hashes; without it each lane is hashed in turn.
class Worker
{
public:
    Worker(const QStringList &paths, std::atomic<int> &next, std::vector<QString> &digests)
        : m_paths(paths), m_next(next), m_digests(digests),
          m_arena(size_t(kLanes) * size_t(kBlockSize + 2 * kMd5Block))
    {
        for (int lane = 0; lane < kLanes; ++lane)
            m_lanes[lane].buffer =
                m_arena.data() + size_t(lane) * size_t(kBlockSize + 2 * kMd5Block);
    }

    void run()
    {
        for (;;) {
            int active = 0;
            for (int lane = 0; lane < kLanes; ++lane) {
                while (!ready(lane) && take(lane)) {
                }
                if (m_lanes[lane].slot >= 0)
                    ++active;
            }
            if (active == 0)
                return;
            hashReadyBlocks(active);
        }
    }

private:
    // Starts the next file that can be opened in the lane; false when none is left.
    bool take(int lane)
    {
        Lane &l = m_lanes[lane];
        l.file.reset();
        l.slot = -1;
        for (;;) {
            const int slot = m_next++;
            if (slot >= m_paths.size())
                return false;
            const QString &path = m_paths.at(slot);
            auto file = std::make_unique<QFile>(path);
            if (!QFileInfo(path).isFile() ||
                !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                continue; // no readable file: the digest stays empty
            l.file = std::move(file);
            l.slot = slot;
            l.start = l.end = 0;
            l.length = 0;
            l.padded = false;
            for (int i = 0; i < 4; ++i)
                m_state[i][lane] = kMd5Start[i];
            return true;
        }
    }

    // Whether the lane holds at least one whole block to hash. Reads on when it
    // runs short; at the end of the file appends MD5's padding; once everything is
    // hashed writes the digest and leaves the lane to take the next file.
    bool ready(int lane)
    {
        Lane &l = m_lanes[lane];
        if (l.slot < 0)
            return false;
        if (l.end - l.start >= kMd5Block)
            return true;
        if (l.padded) {
            QByteArray digest(16, Qt::Uninitialized);
            for (int i = 0; i < 4; ++i)
                qToLittleEndian<quint32>(m_state[i][lane], digest.data() + 4 * i);
            m_digests[size_t(l.slot)] = hexOf(digest);
            l.slot = -1;
            return false;
        }
        const qint64 rest = l.end - l.start;
        std::memmove(l.buffer, l.buffer + l.start, size_t(rest));
        l.start = 0;
        l.end = rest;
        while (l.end < kBlockSize) {
            const qint64 got =
                l.file->read(reinterpret_cast<char *>(l.buffer) + l.end, kBlockSize - l.end);
            if (got < 0) {
                l.slot = -1; // unreadable: the digest stays empty
                return false;
            }
            if (got == 0) {
                pad(l);
                return true;
            }
            l.end += got;
            l.length += quint64(got);
        }
        return true;
    }

    // 0x80, zeros up to 8 bytes short of a block boundary, the length in bits.
    static void pad(Lane &l)
    {
        l.buffer[l.end++] = 0x80;
        while (l.end % kMd5Block != kMd5Block - 8)
            l.buffer[l.end++] = 0;
        qToLittleEndian<quint64>(l.length * 8, l.buffer + l.end);
        l.end += 8;
        l.padded = true;
    }

    void hashReadyBlocks(int active)
    {
#ifdef MIRABOOT_MD5_AVX2
        static const bool lanes = Md5x8::available();
        if (lanes && active > 1) {
            long blocks = -1;
            const unsigned char *block[kLanes];
            int step[kLanes];
            static const unsigned char idle[kMd5Block] = {};
            for (int lane = 0; lane < kLanes; ++lane) {
                const Lane &l = m_lanes[lane];
                if (l.slot < 0) {
                    block[lane] = idle;
                    step[lane] = 0;
                    continue;
                }
                const long whole = long((l.end - l.start) / kMd5Block);
                blocks = blocks < 0 ? whole : std::min(blocks, whole);
                block[lane] = l.buffer + l.start;
                step[lane] = kMd5Block;
            }
            Md5x8::compress(m_state, block, step, blocks);
            for (Lane &l : m_lanes) {
                if (l.slot >= 0)
                    l.start += blocks * kMd5Block;
            }
            return;
        }
#else
        Q_UNUSED(active)
#endif
        for (int lane = 0; lane < kLanes; ++lane) {
            Lane &l = m_lanes[lane];
            if (l.slot < 0)
                continue;
            uint32_t state[4];
            for (int i = 0; i < 4; ++i)
                state[i] = m_state[i][lane];
            for (; l.end - l.start >= kMd5Block; l.start += kMd5Block) {
                uint32_t words[16];
                for (int i = 0; i < 16; ++i)
                    words[i] = qFromLittleEndian<quint32>(l.buffer + l.start + 4 * i);
                md5Compress<WordOps>(state, words);
            }
            for (int i = 0; i < 4; ++i)
                m_state[i][lane] = state[i];
        }
    }

    const QStringList &m_paths;
    std::atomic<int> &m_next;
    std::vector<QString> &m_digests;
    std::vector<unsigned char> m_arena;
    Lane m_lanes[kLanes];
    uint32_t m_state[4][kLanes] = {};
};

} // namespace

QString md5(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QString();
    // Unbuffered: the blocks go straight from the system into our buffer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    for (;;) {
        const qint64 got = file.read(block.get(), kBlockSize);
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        hash.addData(block.get(), int(got));
    }
    return hexOf(hash.result());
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

    // One place per file, written by whichever thread hashes it.
    std::vector<QString> digests(size_t(distinct.size()));
    std::atomic<int> next{0};
    auto work = [&] { Worker(distinct, next, digests).run(); };
    // Each thread fills its lanes first, so fewer threads than cores when the
    // files are few; the calling thread takes a share as well.
    const int wanted = (distinct.size() + kLanes - 1) / kLanes;
    const int threads = std::max(1, std::min(QThread::idealThreadCount(), wanted));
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
