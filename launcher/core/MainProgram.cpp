#include "launcher/core/MainProgram.h"

#include "shell/core/FileTrust.h"

#include <QDebug>
#include <QDir>
#include <QProcess>

namespace MainProgram {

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
    return QProcess::startDetached(path, QStringList(), installation) ? Start::Started
                                                                      : Start::Failed;
}

} // namespace MainProgram
