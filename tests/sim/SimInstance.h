#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One real Mirasim started from MIRA_BIN_DIR on ephemeral ports, with a data folder of
// its own; the addresses come from the hosts.ini it writes.
class SimInstance
{
public:
    SimInstance() = default;
    ~SimInstance();
    SimInstance(const SimInstance &) = delete;

    // --seed and --speed as given (speed 0 stops simulated time); `dataDir` empty: a
    // fresh folder inside this instance's temporary folder.
    bool start(quint64 seed, double speed = 0, const QString &dataDir = QString(),
               const QStringList &extra = {});
    // Sends the signal (SIGTERM by default); true when the program then ended by itself
    // with exit code 0.
    bool stop(int signal = 15);

    QString role(const QString &key) const; // base URL of a [roles] key
    QString admin() const;
    QString caFile() const;
    QString dataDir() const { return m_dataDir; }
    QString tempPath() const { return m_dir.path(); }
    QByteArray output();
    bool waitForOutput(const QByteArray &text, int timeoutMs = 5000);
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_dataDir;
    QString m_hosts;
    QString m_error;
    QByteArray m_output;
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
