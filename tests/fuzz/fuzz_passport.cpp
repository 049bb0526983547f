// The platform sign-in replies the accounts read: the NetEase passport page
// (title and refusal hint), the profile page, the Yyg userlogin and logininfo
// JSONP answers, the vendor's act=addaccount answer and the picture-code check.
#include "FuzzSupport.h"
#include "accounts/PlatformLogin.h"
#include "accounts/add/AddAccountProtocol.h"
#include "accounts/challenge/ChallengeProtocol.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "accounts/login/YygLoginSource.h"
#include "shell/core/ReplyDecoding.h"

FUZZ_STARTS_QT

using YygLoginOutcome = YygLogin::LoginOutcome;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    // The limit is counted in raw bytes, before any decoding or matching starts.
    if (body.size() > 64 * 1024) // QRegExp is slow on big pages
        return 0;
    // Some readers take the decoded text and others the raw bytes, so both forms of the same input
    // are kept.
    const QString page = Reply::text(body);

    const NeteaseLogin::PassportTitle title = NeteaseLogin::readPassportTitle(page);
    // A matched title must stand in the page between literal tags; an empty one therefore needs
    // "<title></title>" there.
    if (title.matched)
        FUZZ_CHECK(
            page.contains(QStringLiteral("<title>") + title.title + QStringLiteral("</title>")));
    const QString listHint = NeteaseLogin::listItemPassportHint(page);
    const QString dialogHint = NeteaseLogin::addDialogPassportHint(page);
    if (!listHint.isEmpty())
        FUZZ_CHECK(page.contains(listHint + QStringLiteral("</div>")));
    if (!dialogHint.isEmpty())
        FUZZ_CHECK(page.contains(dialogHint + QStringLiteral("</div>")));

    const NeteaseLogin::Profile profile = NeteaseLogin::readProfile(page);
    const int uid = PlatformLogin::decimalOrZero(profile.userId);
    // Zero is not checked further, since it may be a real 0 or the fallback for text that is no
    // number.
    if (uid != 0)
        FUZZ_CHECK(profile.userId.toInt() == uid);

    // The results here are dropped: the call only has to survive whatever text the page yields.
    const QString state = YygLogin::loginStateText(page);
    PlatformLogin::decimalOrZero(state);

    const YygLogin::LoginInfo info = YygLogin::readLoginInfo(body);
    if (!info.parsed)
        FUZZ_CHECK(info.username.isEmpty() && info.userId == 0);
    PlatformLogin::decimalOrZero(info.userWeb);
    YygLogin::avatarUrl(info.userPhoto);

    const YygLogin::LoginAnswer login = YygLogin::readLogin(body);
    // The payload read from the raw bytes must equal the one cut from the decoded page.
    FUZZ_CHECK(login.payload == Reply::jsonpPayload(page));
    // An unparsed answer is tested first, whatever its state holds. State 1 with num -2 is a wrong
    // password, state 1 with num 5 a refusal, and state 2 is silent.
    if (!login.parsed || login.state == 0)
        FUZZ_CHECK(login.outcome == YygLoginOutcome::AskLoginInfo);
    else if (login.state == 1)
        FUZZ_CHECK(login.outcome == ((login.num == -1 || login.num == -2)
                                         ? YygLoginOutcome::WrongPassword
                                         : YygLoginOutcome::Refused));
    else
        FUZZ_CHECK(login.outcome == YygLoginOutcome::Silent);
    YygLogin::checkLoginInfo(body);

    const AddAccountProtocol::VendorAnswer vendor = AddAccountProtocol::readVendorAnswer(body);
    if (!vendor.parsed)
        FUZZ_CHECK(vendor.status == -1 && vendor.info.isEmpty());

    // The check answer: first line the return code, second the follow-up URL.
    const ChallengeProtocol::CheckAnswer check = ChallengeProtocol::readCheckAnswer(page);
    FUZZ_CHECK(page.startsWith(check.returnText));
    // The URL must follow the return text after exactly one line feed: "0\nabc" may give "0" and
    // "abc".
    FUZZ_CHECK(check.gotoUrl.isEmpty() ||
               page.contains(check.returnText + QLatin1Char('\n') + check.gotoUrl));
    // The second comparison admits other spellings of the same number: "007" reads as 7, though 7
    // is written back as "7".
    if (check.code != 0)
        FUZZ_CHECK(QString::number(check.code) == check.returnText ||
                   check.returnText.toInt() == check.code);
    return 0;
}
