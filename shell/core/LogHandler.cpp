/*
 * Turns a Qt message into one timed line and writes it to the log file and to standard output.
 * handleMessage does this under one lock: lineText masks and escapes the text, isSuppressed may
 * drop it, rotateIfFull moves a full log aside, and the line is appended. The rotation size is
 * atomic, so it can be changed without that lock.
 */
#include "shell/core/LogHandler.h"

#include "shell/core/LogMask.h"

#include <QAtomicInteger>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>
#include <QTime>

#include <cstdio>

namespace LogHandler {

namespace {

QAtomicInteger<qint64> g_rotationBytes(kDefaultRotationBytes);

const QString kLogFile = QStringLiteral("log.txt");
const QString kOlderLogFile = QStringLiteral("log.1.txt");

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// Called under the handler's lock, before a line is appended.
void rotateIfFull()
{
    QFile file(kLogFile);
    if (file.size() < g_rotationBytes.loadRelaxed())
        return;
    // QFile::rename does not overwrite an existing file, so the older log has to go first.
    QFile::remove(kOlderLogFile);
    file.rename(kOlderLogFile);
}

} // namespace

QString escapeControls(const QString &text)
{
    int first = 0;
    while (first < text.size() && !isControl(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text; // the common case: nothing to copy

    QString out = text.left(first);
    out.reserve(text.size() + 16);
    for (int i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isControl(c))
            out += QChar(c);
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c <= 0xff)
            out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString lineText(const QString &message)
{
    // Masked first: the masker knows where a value ends by the characters around it.
    return escapeControls(LogMask::mask(message)) + QLatin1Char('(') +
           QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(')');
}

bool isSuppressed(QtMsgType type, const QString &line)
{
    // The message stands at the start of the line, so the prefix test works on the finished text;
    // libpng messages of other types are kept.
    return type == QtWarningMsg && line.startsWith(QLatin1String("libpng"));
}

void setRotationBytes(qint64 bytes)
{
    g_rotationBytes.storeRelaxed(bytes);
}

qint64 rotationBytes()
{
    return g_rotationBytes.loadRelaxed();
}

void handleMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // A function-local static is created thread-safely on first use.
    static QMutex mutex;
    // Masking takes LogMask's own mutex inside this one, so code that holds that mutex must not
    // log.
    QMutexLocker lock(&mutex);

    const QString line = lineText(message);
    if (isSuppressed(type, line))
        return;

    // The size is checked before the append, so log.txt can pass the limit by its last line.
    rotateIfFull();
    QFile file(kLogFile);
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
