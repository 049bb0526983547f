#include "launcher/core/MainProgram.h"

#include <QDir>

namespace MainProgram {

QString resolve(const QString &programName, const QString &installation)
{
    if (programName.isEmpty())
        return QString();
#ifdef Q_OS_WIN
    Q_UNUSED(installation)
    return programName;
#else
    QString name = programName;
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return QDir(installation).absoluteFilePath(name);
#endif
}

} // namespace MainProgram
