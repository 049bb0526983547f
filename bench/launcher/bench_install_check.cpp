// How long the launcher takes to confirm that an installation is current (every
// listed file hashed, nothing to download), next to md5sum over the same files.
//
//   bench_install_check [files=200] [megabytes=200] [rounds=3]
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

#include <algorithm>

namespace {

QByteArray randomBlock(qint64 size)
{
    QByteArray block(int(size), '\0');
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(block.data()), int(size / 4));
    return block;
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int fileCount = args.size() > 1 ? args.at(1).toInt() : 200;
    const qint64 megabytes = args.size() > 2 ? args.at(2).toLongLong() : 200;
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 3;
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
        << " MB, nothing to update (page cache warm)\n";
    md5sum(install, files); // warm the page cache for both
    qint64 bestLauncher = -1;
    qint64 bestMd5sum = -1;
    for (int round = 0; round < rounds; ++round) {
        const qint64 launcher =
            launcherCheck(install, server.baseUrl() + QStringLiteral("/update.xml"));
        const qint64 reference = md5sum(install, files);
        out << "round " << round + 1 << ": launcher " << launcher << " ms, md5sum " << reference
            << " ms\n";
        bestLauncher = bestLauncher < 0 ? launcher : std::min(bestLauncher, launcher);
        bestMd5sum = bestMd5sum < 0 ? reference : std::min(bestMd5sum, reference);
    }
    out << "best: launcher " << bestLauncher << " ms, md5sum " << bestMd5sum << " ms, ratio "
        << QString::number(double(bestLauncher) / std::max<qint64>(bestMd5sum, 1), 'f', 2) << "\n";
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    return 0;
}
