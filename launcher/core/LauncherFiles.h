#pragma once

#include <QString>

// The files the launcher keeps for itself in the installation. They decide what
// the installation trusts, so no manifest entry may name them.
namespace LauncherFiles {

// The trusted public key, a minisign public key file. It is installed with the
// program and never taken from the update server.
inline QString publicKey()
{
    return QStringLiteral("update.pub");
}
// The signed timestamp of the last accepted manifest, decimal text.
inline QString timestamp()
{
    return QStringLiteral("update.timestamp");
}
// The manifest as the update server names it; a signature made for another
// document must not pass for it.
inline QString manifest()
{
    return QStringLiteral("update.xml");
}
// The manifest, its signature, the staging folder and the lock live here.
inline QString downloadFolder()
{
    return QStringLiteral("download");
}
// Below the download folder.
inline QString stagingFolder()
{
    return QStringLiteral("staging");
}
inline QString lock()
{
    return QStringLiteral("miraboot.lock");
}

} // namespace LauncherFiles
