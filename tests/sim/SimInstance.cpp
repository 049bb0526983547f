#include "SimInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QUrl>

#include <httplib.h>

#include <csignal>

const char *const demoMobile = "13800138000";
const char *const demoPassword = "demo123456";

SimInstance::~SimInstance()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SimInstance::start(quint64 seed, double speed, const QString &dataDir,
                        const QStringList &extra)
{
    const QString binary =
        QDir(QString::fromLocal8Bit(qgetenv("MIRA_BIN_DIR"))).filePath(QStringLiteral("Mirasim"));
    m_dataDir = dataDir.isEmpty() ? m_dir.filePath(QStringLiteral("data")) : dataDir;
    m_hosts = m_dir.filePath(QStringLiteral("hosts.ini"));
    QFile::remove(m_hosts);
    QStringList args{QStringLiteral("--ephemeral"),
                     QStringLiteral("--data"),
                     m_dataDir,
                     QStringLiteral("--hosts-out"),
                     m_hosts,
                     QStringLiteral("--seed"),
                     QString::number(seed),
                     QStringLiteral("--speed"),
                     QString::number(speed)};
    args += extra;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(binary, args);
    if (!m_process.waitForStarted(10000)) {
        m_error = binary + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (QFile::exists(m_hosts))
            return true;
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("Mirasim ended: ") + QString::fromUtf8(output());
            return false;
        }
        m_process.waitForReadyRead(50);
        m_output += m_process.readAll();
    }
    m_error = QStringLiteral("no hosts.ini in time: ") + QString::fromUtf8(output());
    return false;
}

bool SimInstance::stop(int signal)
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(m_process.processId()), signal);
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    output();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString SimInstance::role(const QString &key) const
{
    QSettings ini(m_hosts, QSettings::IniFormat);
    return ini.value(QStringLiteral("roles/") + key).toString();
}

QString SimInstance::admin() const
{
    QSettings ini(m_hosts, QSettings::IniFormat);
    return ini.value(QStringLiteral("mirasim/admin")).toString();
}

QString SimInstance::caFile() const
{
    QSettings ini(m_hosts, QSettings::IniFormat);
    return ini.value(QStringLiteral("tls/ca")).toString();
}

QByteArray SimInstance::output()
{
    m_output += m_process.readAll();
    return m_output;
}

bool SimInstance::waitForOutput(const QByteArray &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!output().contains(text)) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(50);
    }
    return true;
}

namespace {

HttpReply request(const QString &url, const char *method, const QByteArray &body,
                  const QString &contentType)
{
    const QUrl parsed(url);
    HttpReply reply;
    if (parsed.scheme() != QLatin1String("http"))
        return reply;
    httplib::Client client(parsed.host().toStdString(), parsed.port());
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(30, 0);
    client.set_url_encode(false);
    // The path and query go out exactly as written in `url`.
    const int authority = url.indexOf(QStringLiteral("://")) + 3;
    int pathStart = url.indexOf(QLatin1Char('/'), authority);
    const int queryStart = url.indexOf(QLatin1Char('?'), authority);
    if (queryStart >= 0 && (pathStart < 0 || queryStart < pathStart))
        pathStart = queryStart;
    std::string target = pathStart < 0 ? std::string("/") : url.mid(pathStart).toStdString();
    if (!target.empty() && target[0] == '?')
        target = "/" + target;
    httplib::Headers headers{
        {"User-Agent", "User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/535.1 (KHTML, like "
                       "Gecko) Chrome/14.0.835.202 Safari/535.1"}};
    httplib::Result result = std::string(method) == "GET"
                                 ? client.Get(target, headers)
                                 : client.Post(target, headers, body.constData(),
                                               size_t(body.size()), contentType.toStdString());
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = QByteArray(result->body.data(), int(result->body.size()));
    reply.contentType = QString::fromStdString(result->get_header_value("Content-Type"));
    return reply;
}

} // namespace

HttpReply httpGet(const QString &url)
{
    return request(url, "GET", {}, {});
}

HttpReply httpPost(const QString &url, const QByteArray &body, const QString &contentType)
{
    return request(url, "POST", body, contentType);
}

QJsonObject jsonOf(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

QJsonObject postJson(const QString &url, const QByteArray &body)
{
    return jsonOf(httpPost(url, body).body);
}
QJsonObject getJson(const QString &url)
{
    return jsonOf(httpGet(url).body);
}

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

QByteArray percent(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

QString loginToken(const QString &userApi, const QString &mobile, const QString &password)
{
    const QJsonObject reply =
        postJson(userApi + QStringLiteral("/?act=login"),
                 "mobile=" + mobile.toUtf8() + "&pwd=" + md5Hex(password.toUtf8()));
    return reply.value(QStringLiteral("status")).toInt(-9) == 0
               ? reply.value(QStringLiteral("token")).toString()
               : QString();
}
