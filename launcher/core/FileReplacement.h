#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Puts checked files in place so that, even after a power cut, each installed file
// is either the old one or the complete new one, never empty or half written.
namespace FileReplacement {

// The disk operations a replacement is made of, in the order they run: the new
// file's content reaches the disk, the file is moved over the old one, then the
// folder's entry for it reaches the disk.
struct DiskSteps
{
    std::function<bool(const QString &file)> syncFile;
    std::function<bool(const QString &from, const QString &to)> moveIntoPlace;
    std::function<bool(const QString &folder)> syncFolder;
};

// The steps of this system (fsync, FlushFileBuffers, rename).
DiskSteps systemDiskSteps();
// Replaces the steps every later replacement uses and returns those used so far,
// so that tests can watch or break them.
DiskSteps setDiskSteps(const DiskSteps &steps);

// Moves the verified file `staged` to `target` (creating its folder). The new file
// keeps the permissions of the file it replaces (the main program stays
// executable). When the staged file cannot be synced nothing is moved.
bool replaceWith(const QString &staged, const QString &target, QString *error = nullptr);

// Writes `content` beside `target` and puts it in place as replaceWith does.
bool replaceContent(const QString &target, const QByteArray &content, QString *error = nullptr);

} // namespace FileReplacement
