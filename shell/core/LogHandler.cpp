#include "shell/core/LogHandler.h"

#include "shell/core/LogMask.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>
#include <QTime>

#include <cstdio>

namespace LogHandler {

QString lineText(const QString &message)
{
    return LogMask::mask(message) + QLatin1Char('(') +
           QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(')');
}

bool isSuppressed(QtMsgType type, const QString &line)
{
    return type == QtWarningMsg && line.startsWith(QLatin1String("libpng"));
}

void handleMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // A function-local static is created thread-safely on first use.
    static QMutex mutex;
    QMutexLocker lock(&mutex);

    const QString line = lineText(message);
    if (isSuppressed(type, line))
        return;

    QFile file(QStringLiteral("log.txt"));
    if (file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        QTextStream out(&file);
        out << line << "\r\n";
        out.flush();
        file.close();
    }

    const QByteArray console = line.toLocal8Bit() + '\r';
    std::fwrite(console.constData(), 1, size_t(console.size()), stdout);
    std::fflush(stdout);
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    qInstallMessageHandler(handleMessage);
}

} // namespace LogHandler
