#pragma once

#include <QString>

// The one place that hides secrets from diagnostics. Every log line passes
// through mask(): it blanks the values of secret-bearing fields (form and query
// pairs, JSON members, cookie headers) and every registered secret value in
// any of the encodings it travels in (plain, percent-encoded, MD5 hex).
namespace LogMask {

extern const QLatin1String kMasked;

// Blanks secret fields and registered values in a text.
QString mask(const QString &text);

// Remembers a secret (a password, a token, a cookie value) so that it is
// masked wherever it shows up later, whatever the field name.
void registerSecret(const QString &value);

// Forgets every registered secret (tests).
void clearSecrets();

// True when the field or cookie name carries a secret.
bool isSecretName(const QString &name);

} // namespace LogMask
