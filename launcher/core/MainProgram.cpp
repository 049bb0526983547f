#include "launcher/core/MainProgram.h"

#include "shell/core/FileTrust.h"

#include <QDir>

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

} // namespace MainProgram
