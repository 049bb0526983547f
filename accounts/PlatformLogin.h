#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

// What every platform's sign-in shares: the request a step sends and the little
// readers each platform's pages and interfaces need. The platforms' own requests and
// readers sit beside their LoginSource (accounts/login).
namespace PlatformLogin {

// "t" of the add dialog: the runtime's generator, which the program never seeds.
qint64 unseededStamp();

// A decimal text as an integer; 0 when empty or not a number.
int decimalOrZero(const QString &text);

// A request of a platform's login (LoginSource builds them): a form (POST), an
// interface or a page (GET), with what the log may show of it (nothing when empty).
struct LoginStart
{
    QNetworkRequest request;
    QByteArray body;
    bool post = false;
    QString forLog;
};

} // namespace PlatformLogin
