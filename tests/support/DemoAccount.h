#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// The vendor user every Mirasim world starts with, as its README and its start-up
// line name it; tests and benchmarks sign in with it.
namespace DemoAccount {

constexpr const char *kMobile = "13800138000";
constexpr const char *kPassword = "demo123456";

inline QString mobile()
{
    return QString::fromLatin1(kMobile);
}

inline QString password()
{
    return QString::fromLatin1(kPassword);
}

inline QByteArray passwordMd5Hex()
{
    return QCryptographicHash::hash(kPassword, QCryptographicHash::Md5).toHex();
}

// The vendor's login form: "mobile=…&pwd=<md5 of the password, hex>".
inline QByteArray loginForm()
{
    return QByteArray("mobile=") + kMobile + "&pwd=" + passwordMd5Hex();
}

} // namespace DemoAccount
