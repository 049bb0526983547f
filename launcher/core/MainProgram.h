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

enum class Start
{
    Started,
    NothingToStart, // no program name
    Failed          // refused as untrusted, or the system could not start it
};

// Starts the resolved program detached, without arguments, with the installation as
// working directory, unless another user could have replaced it.
Start start(const QString &programName, const QString &installation);

} // namespace MainProgram
