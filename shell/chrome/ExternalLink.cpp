/*
 * Compares a URL with the web roles of the party that sent it and hands it to the desktop only on
 * a match; a refused link is logged in masked form.
 */
#include "shell/chrome/ExternalLink.h"

#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"

#include <QDebug>
#include <QDesktopServices>

namespace ExternalLink {

bool open(const QUrl &url, Party party)
{
    if (!Net::isOnRoles(url, HostRoles::ofParty(party))) {
        qDebug().noquote() << QStringLiteral("link not opened: %1")
                                  .arg(LogMask::mask(url.toString(QUrl::FullyEncoded)));
        return false;
    }
    // A permitted link still gives false when the desktop cannot open it.
    return QDesktopServices::openUrl(url);
}

} // namespace ExternalLink
