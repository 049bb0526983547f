#pragma once

#include <QString>

// Where a manifest entry may be written. The manifest names files by folder and
// name relative to the installation; neither may lead out of it, nor to the
// launcher's own files (the trusted key, the accepted timestamp, anything under
// "download/").
namespace InstallPath {

struct Resolved
{
    bool ok = false;
    QString path;   // absolute, cleaned, "/" separators
    QString reason; // why the entry was refused, for the log
};

// `base` is the installation folder; `dir` may be empty.
Resolved resolve(const QString &base, const QString &dir, const QString &name);

} // namespace InstallPath
