#pragma once

#include <QString>
#include <QtGlobal>

// The process-wide message handler: every qDebug/qWarning/... line goes to
// "log.txt" in the working directory and to standard output. Once log.txt has
// grown past the rotation size it becomes "log.1.txt" (replacing the older one)
// and a new log.txt begins, so the log never takes more than about twice that.
namespace LogHandler {

// 10 MB.
constexpr qint64 kDefaultRotationBytes = 10 * 1024 * 1024;

// Installs the handler once; later calls do nothing.
void install();

// The handler itself, callable directly by tests.
void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The line text for a message at the current time: text + "(hh:mm:ss)". Secrets are
// masked, and control characters are written out as escapes, so that no message can
// end its line or start a forged one.
QString lineText(const QString &message);

// CR as "\r", LF as "\n", tab as "\t", every other control character as "\xHH" or
// "\uHHHH" (C0, DEL, C1 and the Unicode line and paragraph separators).
QString escapeControls(const QString &text);

// Warnings from libpng about sRGB profiles and the like are dropped.
bool isSuppressed(QtMsgType type, const QString &lineText);

// The size past which log.txt is rotated (tests use a smaller one).
void setRotationBytes(qint64 bytes);
qint64 rotationBytes();

} // namespace LogHandler
