#include "shell/core/LogMask.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace LogMask {

const QLatin1String kMasked("***");

namespace {

// Field names whose values are secrets: passwords, their digests, session and
// payment tokens, and the passport's OTOKEN cookies.
const char kSecretNamePattern[] =
    "(?:pwd|passwd|password|newpwd|oldpwd|repwd|pass|token|tokenjson|paytoken|cashier_token|"
    "otoken[\\w]*|ntes_sess|s_info|p_info|sessionid|jsessionid|sid)";

QMutex &secretsMutex()
{
    static QMutex m;
    return m;
}

// Each encoded form with the number of registrations that hold it; the
// permanent ones are held by the null owner.
struct Registry
{
    QHash<QString, int> forms;
    QHash<const void *, QStringList> owned;
    QRegularExpression matcher;
    bool matcherStale = false;
    int matcherBuilds = 0;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QStringList encodedForms(const QString &value)
{
    if (value.size() < 4)
        return {}; // too short to mask without eating ordinary text
    const QByteArray utf8 = value.toUtf8();
    const QByteArray md5 = QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex();
    const QString percent = QString::fromLatin1(utf8.toPercentEncoding());
    // For "a+b/" the forms are the plain text, "a%2Bb%2F", "a%2bb%2f", the MD5 hex in both cases
    // and "YStiLw=="; the fourth entry leaves "+" and "/" alone, so here it equals the plain text
    // and is dropped as a duplicate.
    QStringList forms{value,
                      percent,
                      percent.toLower(),
                      QUrl::toPercentEncoding(value, "!$&'()*+,;=:@/"),
                      QString::fromLatin1(md5),
                      QString::fromLatin1(md5).toUpper(),
                      QString::fromLatin1(utf8.toBase64())};
    forms.removeDuplicates();
    return forms;
}

// Callers hold the mutex. The matcher goes stale only when a form comes or goes: a tracker
// registers its session token again on every tick, and compiling the alternation anew for
// each would cost the GUI thread more than all the rest of the tick.
void addForms(const QStringList &forms)
{
    Registry &r = registry();
    for (const QString &form : forms) {
        if (++r.forms[form] == 1)
            r.matcherStale = true;
    }
}

void removeForms(const QStringList &forms)
{
    Registry &r = registry();
    for (const QString &form : forms) {
        auto it = r.forms.find(form);
        if (it != r.forms.end() && --it.value() <= 0) {
            r.forms.erase(it);
            r.matcherStale = true;
        }
    }
}

// One alternation of every form, longest first so a value is not half-masked
// by a shorter one inside it; built once per change of the secrets, not per line.
QRegularExpression currentMatcher()
{
    QMutexLocker lock(&secretsMutex());
    Registry &r = registry();
    if (r.matcherStale) {
        QStringList forms = r.forms.keys();
        std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        QStringList escaped;
        escaped.reserve(forms.size());
        for (const QString &form : qAsConst(forms))
            escaped << QRegularExpression::escape(form);
        r.matcher = forms.isEmpty() ? QRegularExpression()
                                    : QRegularExpression(escaped.join(QLatin1Char('|')));
        r.matcher.optimize();
        r.matcherStale = false;
        ++r.matcherBuilds;
    }
    return r.matcher;
}

const QRegularExpression &formPairs()
{
    // The name pattern has no capturing group, so \1 is the separator and \2 the name in mask's
    // replacement. The value stops before a separator, which leaves the "&" in "pwd=a&token=b" for
    // the second match.
    static const QRegularExpression re(QStringLiteral("(^|[?&\\s;,])(") +
                                           QLatin1String(kSecretNamePattern) +
                                           QStringLiteral(")=([^&\\s;,\"]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &jsonMembers()
{
    static const QRegularExpression re(
        QStringLiteral("(\"") + QLatin1String(kSecretNamePattern) +
            QStringLiteral("\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &cookieHeaders()
{
    // Every cookie value of a Cookie or Set-Cookie header is a secret.
    // "Cookie:" or "Set-Cookie:" as a header name, not "NetworkCookie::" in a class name.
    static const QRegularExpression re(
        QStringLiteral("(\\b(?:set-)?cookie\\s*:(?!:)\\s*)([^\\r\\n]*)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString maskCookieList(const QString &list)
{
    // Attributes are masked as well: "a=1; Path=/" becomes "a=***; Path=***", while a word without
    // "=" stays.
    static const QRegularExpression pair(QStringLiteral("([^=;\\s]+)=([^;]*)"));
    QString out = list;
    out.replace(pair, QStringLiteral("\\1=***"));
    return out;
}

} // namespace

bool isSecretName(const QString &name)
{
    // Anchored at both ends: "token" matches, "mytoken" does not.
    static const QRegularExpression re(QStringLiteral("^") + QLatin1String(kSecretNamePattern) +
                                           QStringLiteral("$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

void registerSecret(const QString &value)
{
    const QStringList forms = encodedForms(value);
    if (forms.isEmpty())
        return;
    QMutexLocker lock(&secretsMutex());
    QStringList &permanent = registry().owned[nullptr];
    QStringList fresh;
    for (const QString &form : forms)
        if (!permanent.contains(form))
            fresh << form;
    permanent += fresh;
    addForms(fresh);
}

void setOwnedSecrets(const void *owner, const QStringList &values)
{
    QStringList forms;
    for (const QString &value : values)
        forms += encodedForms(value);
    forms.removeDuplicates();
    QMutexLocker lock(&secretsMutex());
    QStringList &held = registry().owned[owner];
    addForms(forms); // first, so a value kept from the old set never drops out
    removeForms(held);
    held = forms;
}

void forgetSecrets(const void *owner)
{
    QMutexLocker lock(&secretsMutex());
    // For an unknown owner take yields an empty list, so no count changes.
    removeForms(registry().owned.take(owner));
}

int secretFormCount()
{
    QMutexLocker lock(&secretsMutex());
    return registry().forms.size();
}

int matcherBuilds()
{
    QMutexLocker lock(&secretsMutex());
    return registry().matcherBuilds;
}

void clearSecrets()
{
    QMutexLocker lock(&secretsMutex());
    registry().forms.clear();
    registry().owned.clear();
    registry().matcherStale = true;
}

QString urlForLog(const QUrl &url)
{
    return mask(url.toString(QUrl::FullyEncoded));
}

QString mask(const QString &text)
{
    QString out = text;
    const QRegularExpression matcher = currentMatcher();
    // With nothing registered the pattern is empty, and an empty expression would match at every
    // position and fill the text with "***".
    if (!matcher.pattern().isEmpty())
        out.replace(matcher, kMasked);

    QRegularExpressionMatchIterator it = cookieHeaders().globalMatch(out);
    QString rebuilt;
    int last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        rebuilt += out.midRef(last, m.capturedStart(2) - last);
        rebuilt += maskCookieList(m.captured(2));
        last = m.capturedEnd(2);
    }
    // A match includes the header name, so last is above 0 exactly when a header was found.
    if (last > 0) {
        rebuilt += out.midRef(last);
        out = rebuilt;
    }

    out.replace(formPairs(), QStringLiteral("\\1\\2=***"));
    // The replacement is quoted even for a bare value, so 123 becomes "***" as a JSON string.
    out.replace(jsonMembers(), QStringLiteral("\\1\"***\""));
    return out;
}

} // namespace LogMask
