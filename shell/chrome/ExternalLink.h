#pragma once

#include "shell/core/HostRoles.h"

#include <QUrl>

// Every link Miradesk hands to the desktop goes through here. The system's
// opener runs whatever a URL names (a file: or smb: URL can start a program or
// send the user's password hash), and links come from servers, so only http and
// https links to the hosts of the party that sent them are opened.
namespace ExternalLink {

// Opens the URL in the default browser when it is allowed; returns whether it was.
bool open(const QUrl &url, Party party);

} // namespace ExternalLink
