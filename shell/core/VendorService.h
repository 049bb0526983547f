#pragma once

#include <QString>

// The vendor's account service as every part of Miradesk addresses it: where
// an action goes and how a password travels. The owners of each action build
// its body and read its reply.
namespace VendorService {

// Lower-case hexadecimal MD5 of the UTF-8 bytes: how passwords reach the vendor.
QString passwordDigest(const QString &password);

// VendorUserApi root with "?act=" + action.
QString actionUrl(const QString &action);

} // namespace VendorService
