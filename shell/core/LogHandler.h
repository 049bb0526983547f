#pragma once

#include <QString>
#include <QtGlobal>

// The process-wide message handler: every qDebug/qWarning/... line goes to
// "log.txt" in the working directory and to standard output.
namespace LogHandler {

// Installs the handler once; later calls do nothing.
void install();

// The handler itself, callable directly by tests.
void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The line text for a message at the current time: text + "(hh:mm:ss)". Secrets are masked.
QString lineText(const QString &message);

// Warnings from libpng about sRGB profiles and the like are dropped.
bool isSuppressed(QtMsgType type, const QString &lineText);

} // namespace LogHandler
