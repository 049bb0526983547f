#pragma once

#include <QString>

namespace FileReplacement {

// Upper-case hexadecimal MD5 of the whole file; empty when there is no readable file.
QString fileMd5(const QString &path);

// Moves the verified file `staged` to `target` (creating its folder) so that the
// target is either the old file or the complete new one, never half written.
// The new file keeps the permissions of the file it replaces (the main program
// stays executable). On Windows a running program cannot be overwritten but can be
// renamed, so the old file is moved aside first and removed when possible.
bool replaceWith(const QString &staged, const QString &target, QString *error = nullptr);

} // namespace FileReplacement
