/*
 * Builds the two values an account request needs, a password digest and an action address, without
 * sending anything or keeping state.
 */
#include "shell/core/VendorService.h"

#include "shell/core/HostRoles.h"

#include <QCryptographicHash>

namespace VendorService {

QString passwordDigest(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString actionUrl(const QString &action)
{
    // The action is appended without escaping here, so it must already be valid query text.
    return HostRoles::url(HostRole::VendorUserApi, QStringLiteral("/?act=") + action);
}

} // namespace VendorService
