#pragma once

#include "tests/support/MirasimProcess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// One real Mirasim for the simulator's own tests: the shared runner, started
// with a seed, a speed (0 stops simulated time) and optionally an existing store.
class SimInstance : public MirasimProcess
{
public:
    bool start(quint64 seed, double speed = 0, const QString &dataDir = QString(),
               const QStringList &extra = {})
    {
        return MirasimProcess::start(
            seed, QStringList{QStringLiteral("--speed"), QString::number(speed)} + extra, dataDir);
    }
    QString admin() const { return adminUrl(); }
    QString error() const { return errorText(); }
};

struct HttpReply
{
    int status = -1; // -1: no answer at all
    QByteArray body;
    QString contentType;
};

// Blocking requests with the desktop header set the client uses for vendor hosts.
HttpReply httpGet(const QString &url);
HttpReply
httpPost(const QString &url, const QByteArray &body,
         const QString &contentType = QStringLiteral("application/x-www-form-urlencoded"));
// Parses a reply body as a JSON object; an empty object when it is not one.
QJsonObject jsonOf(const QByteArray &body);
QJsonObject postJson(const QString &url, const QByteArray &body);
QJsonObject getJson(const QString &url);

QByteArray md5Hex(const QByteArray &text);
QByteArray percent(const QString &text);

// The demo vendor user's credentials and a fresh login token.
extern const char *const demoMobile;
extern const char *const demoPassword;
QString loginToken(const QString &userApi, const QString &mobile, const QString &password);
