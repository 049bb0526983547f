// How long the launcher takes to confirm that an installation is current (every
// listed file hashed, nothing to download), next to md5sum over the same files in
// the same run: first with the page cache warm, then cold (the files are evicted
// before every run: through /proc/sys/vm/drop_caches when allowed, otherwise file
// by file with posix_fadvise).
//
//   bench_install_check [files=200] [megabytes=200] [rounds=5]
#include "launcher/core/AutoUpdate.h"
#include "tests/launcher/MinisignTestKeys.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray randomBlock(qint64 size)
{
    QByteArray block(int(size), '\0');
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(block.data()), int(size / 4));
    return block;
}

// CPU time (user + system) of this process or of its finished children, in ms.
// On a shared machine it shows the work apart from the waiting for a core.
qint64 cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
            usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
           1000;
}

qint64 launcherCheck(const QString &install, const QString &manifestUrl)
{
    QDir::setCurrent(install);
    AutoUpdate update;
    bool done = false;
    bool failed = false;
    int downloads = 0;
    QObject::connect(&update, &AutoUpdate::downloadComplete, [&] { done = true; });
    QObject::connect(&update, &AutoUpdate::downloadXmlError, [&] { failed = done = true; });
    QObject::connect(&update, &AutoUpdate::currentDownLoadFileSignal, [&] { ++downloads; });
    QElapsedTimer timer;
    timer.start();
    update.StartUpdate(manifestUrl);
    TestSupport::waitFor([&] { return done; }, 600000);
    const qint64 elapsed = timer.elapsed();
    if (failed || downloads != 0)
        qFatal("the installation was not found current");
    return elapsed;
}

qint64 md5sum(const QString &install, const QStringList &files)
{
    QProcess process;
    process.setWorkingDirectory(install);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("md5sum"), files);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        qFatal("md5sum failed");
    return timer.elapsed();
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Drops the files' pages from the page cache; says how, or why it could not.
QString evict(const QString &install, const QStringList &files)
{
    QFile dropCaches(QStringLiteral("/proc/sys/vm/drop_caches"));
    ::sync();
    if (dropCaches.open(QIODevice::WriteOnly) && dropCaches.write("3\n") == 2 && dropCaches.flush())
        return QStringLiteral("drop_caches");
    for (const QString &name : files) {
        const int fd =
            ::open(QFile::encodeName(install + QLatin1Char('/') + name).constData(), O_RDONLY);
        if (fd < 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
            return QStringLiteral("not possible");
        ::close(fd);
    }
    return QStringLiteral("posix_fadvise");
}

// `rounds` runs of each, alternating; `prepare` runs before every single run.
void measure(const QString &label, int rounds, const QString &install, const QString &manifestUrl,
             const QStringList &files, const std::function<void()> &prepare, QTextStream &out)
{
    std::vector<qint64> launcher, reference, launcherCpu, referenceCpu;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        const qint64 ownBefore = cpuMs(RUSAGE_SELF);
        launcher.push_back(launcherCheck(install, manifestUrl));
        launcherCpu.push_back(cpuMs(RUSAGE_SELF) - ownBefore);
        prepare();
        const qint64 childrenBefore = cpuMs(RUSAGE_CHILDREN);
        reference.push_back(md5sum(install, files));
        referenceCpu.push_back(cpuMs(RUSAGE_CHILDREN) - childrenBefore);
        out << label << " round " << round + 1 << ": launcher " << launcher.back() << " ms (cpu "
            << launcherCpu.back() << " ms), md5sum " << reference.back() << " ms (cpu "
            << referenceCpu.back() << " ms)" << Qt::endl;
    }
    auto ratio = [](qint64 a, qint64 b) {
        return QString::number(double(a) / std::max<qint64>(b, 1), 'f', 2);
    };
    out << label << " median of " << rounds << ": launcher " << median(launcher) << " ms, md5sum "
        << median(reference) << " ms, ratio " << ratio(median(launcher), median(reference))
        << " (best: launcher " << *std::min_element(launcher.begin(), launcher.end())
        << " ms, md5sum " << *std::min_element(reference.begin(), reference.end())
        << " ms); cpu median: launcher " << median(launcherCpu) << " ms, md5sum "
        << median(referenceCpu) << " ms, ratio " << ratio(median(launcherCpu), median(referenceCpu))
        << Qt::endl;
    // Machine-readable line for scripts/bench: the warm run has the goal, the cold one reports.
    const bool warm = label == QLatin1String("warm");
    const double wall = double(median(launcher)) / double(std::max<qint64>(median(reference), 1));
    out << "RESULT " << label << "_ratio_launcher_md5sum=" << QString::number(wall, 'f', 2)
        << " goal=" << (warm ? "<=0.75" : "report")
        << " met=" << (warm ? (wall <= 0.75 ? "yes" : "no") : "n/a") << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int fileCount = args.size() > 1 ? args.at(1).toInt() : 200;
    const qint64 megabytes = args.size() > 2 ? args.at(2).toLongLong() : 200;
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 5;
    QTextStream out(stdout);

    QTemporaryDir root;
    const QString install = root.path();
    const qint64 fileSize = megabytes * 1024 * 1024 / fileCount / 4 * 4;
    const QByteArray block = randomBlock(fileSize);
    const MinisignTestKey key = MinisignTestKey::generate();
    TestHttpServer server;

    QByteArray manifest = "<filelist>\n";
    QStringList files;
    for (int i = 0; i < fileCount; ++i) {
        const QString dir = QStringLiteral("part%1").arg(i % 10);
        const QString name = QStringLiteral("file%1.bin").arg(i);
        QByteArray content = block;
        content.replace(0, 4, reinterpret_cast<const char *>(&i), 4); // each file differs
        QDir().mkpath(install + QLatin1Char('/') + dir);
        QFile file(install + QLatin1Char('/') + dir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write the installation");
        files << dir + QLatin1Char('/') + name;
        manifest +=
            QStringLiteral("<file name=\"%1\" dir=\"%2\" url=\"%3/none\" code=\"%4\"/>\n")
                .arg(name, dir, server.baseUrl(),
                     QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5)
                                             .toHex()
                                             .toUpper()))
                .toUtf8();
    }
    manifest += "</filelist>\n";
    QFile pub(install + QStringLiteral("/update.pub"));
    pub.open(QIODevice::WriteOnly);
    pub.write(key.publicKeyFile());
    pub.close();
    server.route("GET", "/update.xml", ScriptedReply::ok(manifest, "text/xml"));
    server.route("GET", "/update.xml.minisig",
                 ScriptedReply::ok(key.sign(manifest, "timestamp:1700000000"), "text/plain"));

    out << "installation: " << fileCount << " files, " << fileCount * fileSize / (1024 * 1024)
        << " MB, nothing to update; " << QThread::idealThreadCount() << " cores" << Qt::endl;
    const QString manifestUrl = server.baseUrl() + QStringLiteral("/update.xml");
    md5sum(install, files); // warm the page cache for both
    measure(
        QStringLiteral("warm"), rounds, install, manifestUrl, files, [] {}, out);

    const QString how = evict(install, files);
    if (how == QLatin1String("not possible")) {
        out << "cold: the page cache cannot be dropped here" << Qt::endl;
    } else {
        out << "cold: files evicted before every run with " << how << Qt::endl;
        measure(
            QStringLiteral("cold"), rounds, install, manifestUrl, files,
            [&] { evict(install, files); }, out);
    }
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    return 0;
}
