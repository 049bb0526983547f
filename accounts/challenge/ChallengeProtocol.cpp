/*
 * Builds the URLs and requests of the challenge, sorts replies by their URL and parses the answer
 * to a code check. It keeps no state: the challenge id and follow-up URL come in as arguments. The
 * URL prefixes serve both to build requests and to recognise their replies, so a change to one
 * affects both sides.
 */
#include "accounts/challenge/ChallengeProtocol.h"

#include "accounts/Platform.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"

#include <QRegularExpression>
#include <QStringList>

namespace ChallengeProtocol {

// Compared as literal text, the four letters in the answer's second line; it is not a null
// QString.
const QLatin1String kNoFollowUp("null");

namespace {

// QString::toInt forgives surrounding white space; a return code that kept the
// carriage return of a CR LF answer must read as no number.
int strictDecimal(const QString &text)
{
    // The whole text has to match: "200" gives 200, while "+200" and " 200" give 0.
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+")));
    if (!digits.match(text).hasMatch())
        return 0;
    // Digits alone can still exceed an int: "99999999999" passes the pattern, fails here and
    // yields 0.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

bool opensChallenge(const SubAccount &record, Qt::MouseButton button)
{
    const std::optional<Platform> platform = record.platform();
    // The test of platform must stay ahead of the dereference, as a record may have none.
    return button != Qt::RightButton && platform && platformInfo(*platform).loginChallenge &&
           record.nickname.isEmpty() && (record.uid != 0 || record.vendorUid != 0);
}

bool acceptsCode(const QString &code)
{
    // Nothing is trimmed, so spaces count: "1234" is refused, "12345" passes.
    return code.size() >= kMinimumCodeLength;
}

QString idUrl()
{
    return HostRoles::url(HostRole::NeteasePassport, QStringLiteral("/services/getid"));
}

QString imageUrlPrefix()
{
    return HostRoles::url(HostRole::NeteasePassport, QStringLiteral("/services/getimg?id="));
}

QString imageUrl(const QString &challengeId)
{
    return imageUrlPrefix() + challengeId;
}

QString checkCodeUrlPrefix()
{
    return HostRoles::url(HostRole::NeteasePassport, QStringLiteral("/services/checkcode"));
}

QString checkCodeUrl(const QString &code, const QString &challengeId)
{
    // Encoding keeps a typed & or # from cutting the query short or adding a parameter.
    return checkCodeUrlPrefix() + QStringLiteral("?filledVerifyID=") + Http::encodeTyped(code) +
           QStringLiteral("&sysVerifyID=") + challengeId + QStringLiteral("&isLoginException=1");
}

QNetworkRequest textRequest(const QString &url)
{
    QNetworkRequest request(Http::toUrl(url));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text"));
    return request;
}

QNetworkRequest checkCodeRequest(const QString &code, const QString &challengeId)
{
    QNetworkRequest request(Http::toUrl(checkCodeUrl(code, challengeId)));
    request.setHeader(QNetworkRequest::UserAgentHeader, Http::kDesktopUserAgent);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/html"));
    return request;
}

CheckAnswer readCheckAnswer(const QString &body)
{
    CheckAnswer answer;
    // Keeping empty lines keeps positions fixed: "200", an empty line and "x" give an empty
    // gotoUrl, not "x".
    const QStringList lines = body.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    answer.returnText = lines.value(0);
    if (lines.size() >= 2)
        answer.gotoUrl = lines.at(1);
    answer.code = strictDecimal(answer.returnText);
    return answer;
}

ReplyKind route(const QString &replyUrl, const QString &gotoUrl)
{
    // Must stay in step with the prefix list below, as the index of the matching prefix selects
    // the kind.
    static const ReplyKind kinds[] = {ReplyKind::Id, ReplyKind::Image, ReplyKind::Check};
    const int index =
        Http::matchPrefix(replyUrl, {idUrl(), imageUrlPrefix(), checkCodeUrlPrefix()});
    if (index >= 0)
        return kinds[index];
    if (replyUrl.startsWith(gotoUrl, Qt::CaseSensitive))
        return ReplyKind::FollowUp;
    return ReplyKind::Other;
}

} // namespace ChallengeProtocol
