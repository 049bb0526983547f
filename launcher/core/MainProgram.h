#pragma once

#include <QString>

namespace MainProgram {

// What to start for the program file name "Miradesk.exe". Windows finds a bare name
// in the working directory (the installation); elsewhere a bare name is looked up
// only in PATH, so the installation's own binary, without ".exe", is named in full.
QString resolve(const QString &programName, const QString &installation);

} // namespace MainProgram
