#pragma once

#include "accounts/LoginSource.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

// The NetEase sign-in: the passport form and the profile page, as data in, data out.
#include <QList>

class QNetworkCookie;

namespace NeteaseLogin {

// The passport's session token is the value of the last cookie whose name begins with this.
constexpr char kSessionCookie[] = "OTOKEN";
// The session token in cookies (in the store's order); empty when there is none.
QString sessionToken(const QList<QNetworkCookie> &cookies);

// The passport form's own fixed token, sent as the first "token" of the body.
extern const QLatin1String kPassportFormToken;
// The title of the page the passport answers a successful login with.
extern const QString kPassportSuccessTitle;

// ---- passport ----

QString loginUrl();
// POST target with the passport header set: Referer the NeteaseWeb root,
// Host the passport's host, the desktop User-Agent and the form Content-Type.
QNetworkRequest loginRequest();
// username, password (both percent-encoded), token, product, url, savelogin,
// isNTES, thirdPartyUrl, an empty second token and t, in this order.
QByteArray loginBody(const QString &account, const QString &password, qint64 t);
// The same body with the password masked, for the log.
QString loginBodyForLog(const QString &account, qint64 t);

struct PassportTitle
{
    bool matched = false; // the title pattern covered the whole page
    QString title;
};
PassportTitle readPassportTitle(const QString &page);
// The passport's refusal text as the list item reads it (may be empty).
QString listItemPassportHint(const QString &page);
// The refusal text as the add dialog reads it: a non-empty text with more page after it.
QString addDialogPassportHint(const QString &page);

// ---- profile page ----

QString profileUrl();
// GET with the desktop header set.
QNetworkRequest profileRequest();

struct Profile
{
    QString nickname;
    QString avatar;
    QString userId; // as the page writes it
};
Profile readProfile(const QString &page);

} // namespace NeteaseLogin

// The passport form first, then the profile page.
class NeteaseLoginSource : public LoginSource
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
};
