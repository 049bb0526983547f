#include "shell/core/LogMask.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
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

QSet<QString> &secretForms()
{
    static QSet<QString> s;
    return s;
}

const QRegularExpression &formPairs()
{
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
    static const QRegularExpression pair(QStringLiteral("([^=;\\s]+)=([^;]*)"));
    QString out = list;
    out.replace(pair, QStringLiteral("\\1=***"));
    return out;
}

} // namespace

bool isSecretName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^") + QLatin1String(kSecretNamePattern) +
                                           QStringLiteral("$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

void registerSecret(const QString &value)
{
    if (value.size() < 4)
        return; // too short to mask without eating ordinary text
    const QByteArray utf8 = value.toUtf8();
    const QByteArray md5 = QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex();
    QMutexLocker lock(&secretsMutex());
    QSet<QString> &forms = secretForms();
    forms.insert(value);
    forms.insert(QString::fromLatin1(utf8.toPercentEncoding()));
    forms.insert(QString::fromLatin1(utf8.toPercentEncoding()).toLower());
    forms.insert(QUrl::toPercentEncoding(value, "!$&'()*+,;=:@/"));
    forms.insert(QString::fromLatin1(md5));
    forms.insert(QString::fromLatin1(md5).toUpper());
    forms.insert(QString::fromLatin1(utf8.toBase64()));
}

void clearSecrets()
{
    QMutexLocker lock(&secretsMutex());
    secretForms().clear();
}

QString mask(const QString &text)
{
    QString out = text;

    QList<QString> forms;
    {
        QMutexLocker lock(&secretsMutex());
        forms = secretForms().values();
    }
    // Longest first, so a value is not half-masked by a shorter one inside it.
    std::sort(forms.begin(), forms.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &form : qAsConst(forms)) {
        if (!form.isEmpty())
            out.replace(form, kMasked);
    }

    QRegularExpressionMatchIterator it = cookieHeaders().globalMatch(out);
    QString rebuilt;
    int last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        rebuilt += out.midRef(last, m.capturedStart(2) - last);
        rebuilt += maskCookieList(m.captured(2));
        last = m.capturedEnd(2);
    }
    if (last > 0) {
        rebuilt += out.midRef(last);
        out = rebuilt;
    }

    out.replace(formPairs(), QStringLiteral("\\1\\2=***"));
    out.replace(jsonMembers(), QStringLiteral("\\1\"***\""));
    return out;
}

} // namespace LogMask
