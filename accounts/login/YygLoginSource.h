#pragma once

#include "accounts/LoginSource.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

// The Yyg sign-in: the passport's userlogin and the API's logininfo interfaces, as
// data in, data out.
namespace YygLogin {

// N of the Yyg requests: the current Unix time in whole seconds.
qint64 nowSeconds();

// ---- userlogin ----

// The prefix every userlogin URL starts with.
QString loginPrefix();
// "&fun=jsonp" + (N - 9) + "&_=" + N after the percent-encoded name and password.
QString loginUrl(const QString &account, const QString &password, qint64 now);
QString loginUrlForLog(const QString &account, qint64 now);
// With the Yyg header set, Referer the passport's login page.
QNetworkRequest loginRequest(const QString &account, const QString &password, qint64 now);

// The state text of a userlogin answer as the list item reads it: capture 1 of
// ".*state.*:(.*)\}" (whole text, minimal); may be empty or no number.
QString loginStateText(const QString &body);

// A userlogin answer as the add dialog reads it: its JSONP payload as JSON.
enum class LoginOutcome
{
    AskLoginInfo,  // state 0, or an answer that is not JSON once unwrapped
    WrongPassword, // state 1 with num -1 or -2
    Refused,       // state 1 with another num
    Silent,        // any other state
};

struct LoginAnswer
{
    QString payload; // the JSONP payload as extracted, for the log
    bool parsed = false;
    int state = 0;
    int num = 0;
    LoginOutcome outcome = LoginOutcome::AskLoginInfo;
};
LoginAnswer readLogin(const QByteArray &body);

// ---- logininfo ----

QString loginInfoPrefix();
QString loginInfoUrl(qint64 now);
// With the Yyg header set, Referer the YygWeb root, Host the API host.
QNetworkRequest loginInfoRequest(qint64 now);

struct LoginInfo
{
    bool parsed = false;
    QString username;
    int userId = 0;
    QString userPhoto;
    QString userWeb; // as the interface sends it
};
LoginInfo readLoginInfo(const QByteArray &body);

// The login-info payload and the JSON parser's verdict on it, for the add dialog's log.
struct PayloadCheck
{
    QString payload;
    QString parserError;
};
PayloadCheck checkLoginInfo(const QByteArray &body);

// The avatar picture of a "userPhoto".
QString avatarUrl(const QString &userPhoto);

} // namespace YygLogin

// The passport's userlogin first, then the API's logininfo.
class YygLoginSource : public LoginSource
{
public:
    SignInRoutes routes() const override;
    PlatformLogin::LoginStart start(const QString &account, const QString &password,
                                    qint64 (*stamp)()) const override;

protected:
    LoginStep readFirst(Reader reader, const LoginReply &reply,
                        const NetworkCookie *store) const override;
    LoginStep readProfile(Reader reader, const LoginReply &reply,
                          const QString &account) const override;

private:
    static LoginStep readListItemLogin(const LoginReply &reply, const NetworkCookie *store);
    static LoginStep readAddDialogLogin(const LoginReply &reply, const NetworkCookie *store);
};
