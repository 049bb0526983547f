#pragma once

#include <QString>

// Whether a file or folder in the working folder may decide anything: which servers
// to use, which certificates and update key to trust, which program to start.
// Another local user must not be able to change it, so it has to belong to this
// user (or root) and must not be writable by the group or by others.
namespace FileTrust {

enum class Links
{
    Follow, // a link is judged by what it points to
    Refuse, // a link is refused as such (lstat)
};

// Empty when `path` may be trusted, else why not (for the log). A path that does
// not exist is refused too; callers that allow a missing file check first.
QString problem(const QString &path, Links links = Links::Follow);

} // namespace FileTrust
