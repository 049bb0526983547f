#pragma once

#include "accounts/SubAccount.h"

#include <QNetworkRequest>
#include <QString>

// The NetEase passport's picture-code challenge as data in, data out: the
// requests for a challenge id, its picture and the code check, and what the
// check answers.
namespace ChallengeProtocol {

// Codes of fewer characters never leave the dialog.
constexpr int kMinimumCodeLength = 5;

// A list item offers the challenge on a release of any button but the right
// one (that one belongs to the context menu), for a NetEase account whose
// profile gave no nickname although a user id is known.
bool opensChallenge(const SubAccount &record, Qt::MouseButton button);

bool acceptsCode(const QString &code);

QString idUrl();
QString imageUrlPrefix();
// The id is the passport's own: appended as it came.
QString imageUrl(const QString &challengeId);
QString checkCodeUrlPrefix();
// The typed code is percent-encoded.
QString checkCodeUrl(const QString &code, const QString &challengeId);

// The id, picture and follow-up requests carry only the Content-Type "text".
QNetworkRequest textRequest(const QString &url);
// The desktop User-Agent and the Content-Type "text/html".
QNetworkRequest checkCodeRequest(const QString &code, const QString &challengeId);

// The check's answer: lines split at each line feed, empty ones kept. The
// follow-up URL is the second line; a single line leaves it empty.
struct CheckAnswer
{
    QString returnText;
    QString gotoUrl;
    int code = 0; // the return text as a decimal number; 0 when it is none
};
CheckAnswer readCheckAnswer(const QString &body);

// The follow-up URL that means "nothing to follow".
extern const QLatin1String kNoFollowUp;

enum class ReplyKind
{
    Id,
    Image,
    Check,
    FollowUp,
    Other,
};
// First match, in this order: id, picture, check, then a URL that begins with
// the follow-up URL of the last answer.
ReplyKind route(const QString &replyUrl, const QString &gotoUrl);

} // namespace ChallengeProtocol
