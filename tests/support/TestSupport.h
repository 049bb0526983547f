#pragma once

#include "shell/core/HostRoles.h"

#include <QColor>
#include <QMap>
#include <QSize>
#include <QString>

#include <functional>

namespace TestSupport {

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000);

// Writes hosts.ini in the working directory pointing the given roles at the
// given base URLs (and the CA, when given) and makes HostRoles read it again.
void writeHostsIni(const QMap<HostRole, QString> &roles, const QString &caFile = QString());

// Points every role at one plain HTTP server and the two passports at one
// HTTPS server issued by caFile, sends the push channel nowhere, and trusts caFile.
void pointRolesAt(const QString &httpBase, const QString &httpsBase, const QString &caFile);

// A small PNG picture of one colour, for avatar and picture replies.
QByteArray pngBytes(const QColor &colour, const QSize &size = QSize(8, 8));

// Removes config.ini, log.txt and hosts.ini from the working directory.
void cleanWorkingDirectory();

// The whole of log.txt in the working directory.
QByteArray readLog();

} // namespace TestSupport
