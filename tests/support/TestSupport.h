#pragma once

#include "shell/core/HostRoles.h"

#include <QColor>
#include <QMap>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class TestCertificateAuthority;
class TestHttpServer;

namespace TestSupport {

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000);

// Writes hosts.ini in the working directory pointing the given roles at the
// given base URLs (and the CA, when given) and makes HostRoles read it again.
void writeHostsIni(const QMap<HostRole, QString> &roles, const QString &caFile = QString());

// Points every role at one plain HTTP server and the two passports at one
// HTTPS server issued by caFile, sends the push channel nowhere, and trusts caFile.
void pointRolesAt(const QString &httpBase, const QString &httpsBase, const QString &caFile);

// Fresh servers for one test case: a clean working directory, an HTTPS server
// issued by ca for both passports, one HTTP server for every other role, and
// hosts.ini pointing at them (pointRolesAt).
void startPlatformServers(const TestCertificateAuthority &ca,
                          std::unique_ptr<TestHttpServer> &passport,
                          std::unique_ptr<TestHttpServer> &web);

// A small PNG picture of one colour, for avatar and picture replies.
QByteArray pngBytes(const QColor &colour, const QSize &size = QSize(8, 8));

// A 1-bit grey PNG whose header declares `size`: with its pixels (all black: some
// dozens of KB however large it says it is) or without any.
QByteArray pngDeclaring(const QSize &size, bool withPixels);

// Removes config.ini, log.txt and hosts.ini from the working directory.
void cleanWorkingDirectory();

// The whole of log.txt in the working directory.
QByteArray readLog();

} // namespace TestSupport
