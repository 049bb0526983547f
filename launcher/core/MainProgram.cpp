#include "launcher/core/MainProgram.h"

#include "shell/core/FileTrust.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <cstring>
#include <spawn.h>
#include <unistd.h>
#else
#include <QProcess>
#endif

namespace MainProgram {

namespace {

#ifdef Q_OS_UNIX
// The program in a session of its own, in the installation, with this environment and
// no arguments, as QProcess::startDetached would start it. One spawn instead of its
// two forks: a fork copies this process's page tables, and the launcher waited for
// two processes to be scheduled before it could quit.
bool spawnDetached(const QString &program, const QString &installation)
{
    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(installation);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char *const arguments[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        qDebug() << "cannot start" << program << ::strerror(error);
    return error == 0;
}
#else
bool spawnDetached(const QString &program, const QString &installation)
{
    return QProcess::startDetached(program, QStringList(), installation);
}
#endif

} // namespace

QString resolve(const QString &programName, const QString &installation)
{
    if (programName.isEmpty())
        return QString();
    QString name = programName;
#ifndef Q_OS_WIN
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
#endif
    return QDir(installation).absoluteFilePath(name);
}

QString untrustedReason(const QString &program, const QString &installation)
{
    const QString folder = FileTrust::problem(installation);
    return folder.isEmpty() ? FileTrust::problem(program) : folder;
}

Start start(const QString &programName, const QString &installation)
{
    const QString path = resolve(programName, installation);
    if (path.isEmpty())
        return Start::NothingToStart;
    qDebug() << "starting" << path;
    const QString untrusted = untrustedReason(path, installation);
    if (!untrusted.isEmpty()) {
        qDebug().noquote() << "main program refused:" << untrusted;
        return Start::Failed;
    }
    return spawnDetached(path, installation) ? Start::Started : Start::Failed;
}

} // namespace MainProgram
