#pragma once

#include <QString>

namespace MainProgram {

// What to start for the program file name "Miradesk.exe": the installation's own
// file, by absolute path. A bare name would be looked up elsewhere first (Windows
// searches the launcher's folder and the system folders before the working
// directory; elsewhere only PATH is searched), and elsewhere the binary has no
// ".exe".
QString resolve(const QString &programName, const QString &installation);

// Why the resolved program must not be started (it or the installation can be
// changed by another user), or empty.
QString untrustedReason(const QString &program, const QString &installation);

} // namespace MainProgram
