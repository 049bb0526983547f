#pragma once

#include "accounts/Platform.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

// The two platforms' login conversations as data in, data out: the requests of
// the NetEase passport form and profile page and of the Yyg passport and
// login-info interfaces, and what their answers carry. The add dialog and the
// list item both log accounts in with these.
namespace PlatformLogin {

// The passport form's own fixed token, sent as the first "token" of the body.
extern const QLatin1String kPassportFormToken;
// The title of the page the passport answers a successful login with.
extern const QString kPassportSuccessTitle;

// ---- NetEase passport ----

// "t" of the add dialog: the runtime's generator, which the program never seeds.
qint64 unseededStamp();

QString neteaseLoginUrl();
// POST target with the passport header set: Referer the NeteaseWeb root,
// Host the passport's host, the desktop User-Agent and the form Content-Type.
QNetworkRequest neteaseLoginRequest();
// username, password (both percent-encoded), token, product, url, savelogin,
// isNTES, thirdPartyUrl, an empty second token and t, in this order.
QByteArray neteaseLoginBody(const QString &account, const QString &password, qint64 t);
// The same body with the password masked, for the log.
QString neteaseLoginBodyForLog(const QString &account, qint64 t);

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

// ---- NetEase profile page ----

QString neteaseProfileUrl();
// GET with the desktop header set.
QNetworkRequest neteaseProfileRequest();

struct NeteaseProfile
{
    QString nickname;
    QString avatar;
    QString userId; // as the page writes it
};
NeteaseProfile readNeteaseProfile(const QString &page);

// A decimal text as an integer; 0 when empty or not a number.
int decimalOrZero(const QString &text);

// ---- Yyg ----

// N of the Yyg requests: the current Unix time in whole seconds.
qint64 nowSeconds();

// The prefix every userlogin URL starts with, for reply routing.
QString yygLoginPrefix();
// "&fun=jsonp" + (N - 9) + "&_=" + N after the percent-encoded name and password.
QString yygLoginUrl(const QString &account, const QString &password, qint64 now);
QString yygLoginUrlForLog(const QString &account, qint64 now);
// With the Yyg header set, Referer the passport's login page.
QNetworkRequest yygLoginRequest(const QString &account, const QString &password, qint64 now);

// The state text of a userlogin answer as the list item reads it: capture 1 of
// ".*state.*:(.*)\}" (whole text, minimal); may be empty or no number.
QString yygLoginStateText(const QString &body);

QString yygLoginInfoPrefix();
QString yygLoginInfoUrl(qint64 now);
// With the Yyg header set, Referer the YygWeb root, Host the API host.
QNetworkRequest yygLoginInfoRequest(qint64 now);

struct YygLoginInfo
{
    bool parsed = false;
    QString username;
    int userId = 0;
    QString userPhoto;
    QString userWeb; // as the interface sends it
};
YygLoginInfo readYygLoginInfo(const QByteArray &body);

// The avatar picture of a Yyg "userPhoto".
QString yygAvatarUrl(const QString &userPhoto);

// ---- Either platform ----

// A request of a platform's login (LoginSource builds them): the NetEase passport
// form (POST), a Yyg interface or a page (GET), with what the log may show of it
// (nothing when empty).
struct LoginStart
{
    QNetworkRequest request;
    QByteArray body;
    bool post = false;
    QString forLog;
};

} // namespace PlatformLogin
