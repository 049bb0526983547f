// How long the launcher takes to confirm that an installation is current (every
// listed file hashed, nothing to download), next to md5sum over the same files in
// the same run: first with the page cache warm, then cold (the files are evicted
// before every run: through /proc/sys/vm/drop_caches when allowed, otherwise file
// by file with posix_fadvise).
//
// Then the whole Miraboot program, as a user starts it: from exec until it quits, having
// fetched the manifest, found the installation current and started the installation's
// main program (a stand-in that only notes its start). Goals, warm: at most md5sum's time as
// a whole process over the same files, and at most 50 ms for an installation whose
// manifest lists no file. Exits 1 when a goal is missed.
//
//   bench_install_check [files=200] [megabytes=200] [rounds=5]
//
// BENCH_MIRABOOT names another Miraboot binary to time (an earlier build, to compare
// before and after under the same load).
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

// Writes what Miraboot needs beside the installation's files: the trusted key, a hosts.ini
// naming the update server and the stand-in main program.
void prepareForLauncher(const QString &install, const MinisignTestKey &key,
                        const QString &updateServer)
{
    const auto write = [&install](const QString &name, const QByteArray &content) {
        QFile file(install + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
    };
    write(QStringLiteral("update.pub"), key.publicKeyFile());
    write(QStringLiteral("hosts.ini"), "[roles]\nVendorUpdateHost=" + updateServer.toUtf8() + "\n");
    const QString mainProgram = install + QStringLiteral("/Miradesk");
    QFile::remove(mainProgram);
    if (!QFile::copy(QStringLiteral(FAKE_MIRADESK), mainProgram) ||
        !QFile::setPermissions(mainProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("cannot install the stand-in main program");
}

// The real Miraboot in `install`, from exec until it quits; it must have started the main
// program and fetched no file.
qint64 launcherProcess(const QString &install, const TestHttpServer &server)
{
    const QString marker = install + QStringLiteral("/miradesk-started.txt");
    QFile::remove(marker);
    QProcess process;
    process.setWorkingDirectory(install);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(qEnvironmentVariable("BENCH_MIRABOOT", QStringLiteral(MIRABOOT)), QStringList());
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("Miraboot failed");
    const qint64 elapsed = timer.elapsed();
    // The main program is detached: it may note its start just after Miraboot has quit.
    if (!TestSupport::waitFor([&] { return QFile::exists(marker); }, 10000))
        qFatal("Miraboot did not start the main program");
    for (const RecordedRequest &request : server.requests()) {
        if (request.path() == "/none")
            qFatal("Miraboot did not find the installation current");
    }
    return elapsed;
}

// `rounds` runs of each, alternating; `prepare` runs before every single run.
bool measure(const QString &label, int rounds, const QString &install, const QString &manifestUrl,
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
    return !warm || wall <= 0.75;
}

// The whole Miraboot program against md5sum as a whole process, both warm, alternating.
bool measureProcesses(int rounds, const QString &install, const TestHttpServer &server,
                      const QStringList &files, QTextStream &out)
{
    launcherProcess(install, server); // the first acceptance writes update.timestamp
    std::vector<qint64> launcher, reference, launcherCpu, referenceCpu;
    for (int round = 0; round < rounds; ++round) {
        qint64 before = cpuMs(RUSAGE_CHILDREN);
        launcher.push_back(launcherProcess(install, server));
        launcherCpu.push_back(cpuMs(RUSAGE_CHILDREN) - before);
        before = cpuMs(RUSAGE_CHILDREN);
        reference.push_back(md5sum(install, files));
        referenceCpu.push_back(cpuMs(RUSAGE_CHILDREN) - before);
        out << "process round " << round + 1 << ": Miraboot " << launcher.back() << " ms (cpu "
            << launcherCpu.back() << " ms), md5sum " << reference.back() << " ms (cpu "
            << referenceCpu.back() << " ms)" << Qt::endl;
    }
    const double ratio = double(median(launcher)) / double(std::max<qint64>(median(reference), 1));
    out << "process median of " << rounds << ": Miraboot " << median(launcher) << " ms, md5sum "
        << median(reference) << " ms, ratio " << QString::number(ratio, 'f', 2)
        << "; cpu median: Miraboot " << median(launcherCpu) << " ms, md5sum "
        << median(referenceCpu) << " ms" << Qt::endl;
    out << "RESULT process_ratio_miraboot_md5sum=" << QString::number(ratio, 'f', 2)
        << " goal=<=1.0 met=" << (ratio <= 1.0 ? "yes" : "no") << Qt::endl;
    return ratio <= 1.0;
}

// The whole Miraboot program when the manifest lists nothing: its fixed cost.
bool measureEmptyStart(int rounds, const QString &install, const TestHttpServer &server,
                       QTextStream &out)
{
    launcherProcess(install, server);
    std::vector<qint64> launcher, launcherCpu;
    for (int round = 0; round < rounds; ++round) {
        const qint64 before = cpuMs(RUSAGE_CHILDREN);
        launcher.push_back(launcherProcess(install, server));
        launcherCpu.push_back(cpuMs(RUSAGE_CHILDREN) - before);
    }
    QStringList each;
    for (qint64 ms : launcher)
        each << QString::number(ms);
    const qint64 ms = median(launcher);
    out << "nothing to check: Miraboot " << each.join(QStringLiteral(" ")) << " ms, median " << ms
        << " ms (cpu median " << median(launcherCpu) << " ms)" << Qt::endl;
    out << "RESULT empty_start_ms=" << ms << " goal=<=50 met=" << (ms <= 50 ? "yes" : "no")
        << Qt::endl;
    return ms <= 50;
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
    prepareForLauncher(install, key, server.baseUrl());
    server.route("GET", "/update.xml", ScriptedReply::ok(manifest, "text/xml"));
    server.route("GET", "/update.xml.minisig",
                 ScriptedReply::ok(key.sign(manifest, "timestamp:1700000000"), "text/plain"));

    // A second installation whose manifest lists no file, on an update server of its own.
    QTemporaryDir emptyInstall;
    TestHttpServer emptyServer;
    const QByteArray emptyManifest = "<filelist>\n</filelist>\n";
    prepareForLauncher(emptyInstall.path(), key, emptyServer.baseUrl());
    emptyServer.route("GET", "/update.xml", ScriptedReply::ok(emptyManifest, "text/xml"));
    emptyServer.route(
        "GET", "/update.xml.minisig",
        ScriptedReply::ok(key.sign(emptyManifest, "timestamp:1700000000"), "text/plain"));

    out << "installation: " << fileCount << " files, " << fileCount * fileSize / (1024 * 1024)
        << " MB, nothing to update; " << QThread::idealThreadCount() << " cores" << Qt::endl;
    const QString manifestUrl = server.baseUrl() + QStringLiteral("/update.xml");
    md5sum(install, files); // warm the page cache for both
    bool met = measure(
        QStringLiteral("warm"), rounds, install, manifestUrl, files, [] {}, out);
    met = measureProcesses(rounds, install, server, files, out) && met;
    met = measureEmptyStart(std::max(rounds, 5), emptyInstall.path(), emptyServer, out) && met;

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
    return met ? 0 : 1;
}
