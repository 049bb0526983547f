#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// The one place that hides secrets from diagnostics. Every log line passes
// through mask(): it blanks the values of secret-bearing fields (form and query
// pairs, JSON members, cookie headers) and every registered secret value in
// any of the encodings it travels in (plain, percent-encoded, MD5 hex).
namespace LogMask {

extern const QLatin1String kMasked;

// Blanks secret fields and registered values in a text.
QString mask(const QString &text);

// A request's or reply's URL as it may go to the log: fully encoded, so the
// masker sees each query value whole.
QString urlForLog(const QUrl &url);

// Remembers a secret (a password, a token) for the rest of the run, so that
// it is masked wherever it shows up later, whatever the field name.
void registerSecret(const QString &value);

// The secrets an owner (a cookie store) holds now: they replace whatever the
// owner registered before, and go with forgetSecrets when the owner goes, so
// the masker's work per line does not grow with the number of logins.
void setOwnedSecrets(const void *owner, const QStringList &values);
void forgetSecrets(const void *owner);

// How many encoded forms the masker looks for now (tests and benchmarks).
int secretFormCount();

// How often the matcher of the registered forms was compiled (tests).
int matcherBuilds();

// Forgets every registered secret (tests).
void clearSecrets();

// True when the field or cookie name carries a secret.
bool isSecretName(const QString &name);

} // namespace LogMask
