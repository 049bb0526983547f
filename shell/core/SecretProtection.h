#pragma once

#include <QString>

// Protects the remembered vendor password so that only the same user on the same
// machine can read it back. On Windows that is the system's per-user data
// protection; elsewhere a libsodium secretbox under a random per-user key kept
// in a 0600 file in the user's data folder.
namespace SecretProtection {

// Printable protected form ("sb1:..." or "dp1:..."), or empty when the secret
// cannot be protected here (the caller must then not store it).
QString protect(const QString &secret);

// The secret back. A value without a known prefix is taken as the secret
// itself (older files hold the clear text); a protected value that does not
// open (another key, damaged text) gives an empty string.
QString unprotect(const QString &stored);

// Where the per-user key lives: the user's data folder + "/Miradesk/secret.key".
QString keyFilePath();

} // namespace SecretProtection
