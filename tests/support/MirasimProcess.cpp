/*
 * Runs Mirasim as a child process and learns how to reach it from the hosts.ini it writes. start()
 * takes the appearance of that file as the sign of readiness, and the address and token lookups
 * open it anew on each call, so they follow a restart. Admin calls build on those lookups and
 * block until the reply is in or time runs out. What the process prints gathers in one buffer,
 * which serves the error texts and waitForOutput().
 */
#include "tests/support/MirasimProcess.h"

#include "shell/core/HostRoles.h"

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

#include <csignal>

// Asks the process to end and kills it after 10 seconds. The body runs before the members are
// destroyed, so Mirasim gets its chance to end while its temporary folder still exists.
MirasimProcess::~MirasimProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QString MirasimProcess::binaryPath()
{
    // When the variable is unset the path is relative to the working directory, and start()
    // reports it if no file is there.
    const QByteArray dir = qgetenv("MIRA_BIN_DIR");
    return QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("Mirasim"));
}

QString MirasimProcess::hostsFile() const
{
    return m_dir.filePath(QStringLiteral("hosts.ini"));
}

// On a timeout the process is left running; stop() or the destructor ends it.
bool MirasimProcess::start(quint64 seed, const QStringList &extraArguments, const QString &dataDir,
                           int timeoutMs)
{
    if (!QFile::exists(binaryPath())) {
        m_error = QStringLiteral("no Mirasim at ") + binaryPath();
        return false;
    }
    m_dataDir = dataDir.isEmpty() ? m_dir.filePath(QStringLiteral("data")) : dataDir;
    QFile::remove(hostsFile()); // a restart must not find the old one
    QStringList args = {QStringLiteral("--ephemeral"),
                        QStringLiteral("--data"),
                        m_dataDir,
                        QStringLiteral("--hosts-out"),
                        hostsFile(),
                        QStringLiteral("--seed"),
                        QString::number(seed)};
    args += extraArguments;
    // Error output joins standard output, so output() and the error texts hold both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(binaryPath(), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = binaryPath() + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (QFile::exists(hostsFile()))
            return true;
        // Checked after the file, so an early exit is reported at once instead of using up the
        // whole timeout.
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("Mirasim ended: ") + QString::fromUtf8(output());
            return false;
        }
        // Paces the loop at up to 50 ms a turn; the output() call then moves what was read into
        // the buffer.
        m_process.waitForReadyRead(50);
        output();
    }
    m_error = QStringLiteral("no hosts.ini in time: ") + QString::fromUtf8(output());
    return false;
}

// Death by the signal itself counts as a crash exit and gives false, as does a process that was
// not running or had to be killed after 10 seconds.
bool MirasimProcess::stop(int signal)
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

// Returns everything printed so far, not just the new part. The buffer is not cleared by start(),
// so it also holds the text of earlier runs of this instance.
QByteArray MirasimProcess::output()
{
    m_output += m_process.readAll();
    return m_output;
}

bool MirasimProcess::waitForOutput(const QByteArray &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!output().contains(text)) {
        // Tested after the search, so text that is already there succeeds even with a timeout of
        // 0.
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(50);
    }
    return true;
}

QString MirasimProcess::hostsValue(const QString &key) const
{
    QSettings ini(hostsFile(), QSettings::IniFormat);
    return ini.value(key).toString();
}

QString MirasimProcess::role(const QString &key) const
{
    return hostsValue(QStringLiteral("roles/") + key);
}

QString MirasimProcess::adminUrl() const
{
    return adminUrlOf(hostsFile());
}

QString MirasimProcess::adminToken() const
{
    return hostsValue(QStringLiteral("mirasim/token"));
}

QString MirasimProcess::adminUrlOf(const QString &hostsFile)
{
    QSettings ini(hostsFile, QSettings::IniFormat);
    const QString base = ini.value(QStringLiteral("mirasim/admin")).toString();
    const QString token = ini.value(QStringLiteral("mirasim/token")).toString();
    // Either part missing gives an empty string, never half a URL.
    return base.isEmpty() || token.isEmpty() ? QString() : base + QLatin1Char('/') + token;
}

namespace {

// A null form means GET; any other pointer means POST, even when the form it points to is empty.
QJsonObject adminCall(const QString &url, const QByteArray *form)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = form ? manager.post(request, *form) : manager.get(request);
    TestSupport::waitFor([reply] { return reply->isFinished(); }, 30000);
    // A reply that is unfinished, is not JSON or has no object at its root comes out as an empty
    // object.
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    // Deleted here, before the manager that is its parent goes out of scope.
    delete reply;
    return doc.object();
}

} // namespace

QJsonObject MirasimProcess::adminGet(const QString &pathAndQuery) const
{
    return adminCall(adminUrl() + pathAndQuery, nullptr);
}

QJsonObject MirasimProcess::adminPost(const QString &pathAndQuery, const QByteArray &form) const
{
    return adminCall(adminUrl() + pathAndQuery, &form);
}

bool MirasimProcess::advanceClock(int seconds) const
{
    const QJsonObject reply =
        adminPost(QStringLiteral("/admin/advance?seconds=") + QString::number(seconds));
    // The default of -1 matters: an empty reply has no status, and a default of 0 would pass it
    // off as success.
    return reply.value(QStringLiteral("status")).toInt(-1) == 0;
}

QString MirasimProcess::caFile() const
{
    return hostsValue(QStringLiteral("tls/ca"));
}

void MirasimProcess::installHostsIni() const
{
    // QFile::copy() does not overwrite, so an older hosts.ini would otherwise stay in force.
    QFile::remove(QStringLiteral("hosts.ini"));
    QFile::copy(hostsFile(), QStringLiteral("hosts.ini"));
    HostRoles::reload();
    HostRoles::applyTlsTrust();
}

QJsonArray MirasimProcess::listOf(const QJsonObject &reply)
{
    // Keys are visited in sorted order and values that are not arrays, such as a status, are
    // skipped; with no array the result is empty.
    for (auto it = reply.begin(); it != reply.end(); ++it) {
        if (it.value().isArray())
            return it.value().toArray();
    }
    return {};
}

qint64 MirasimProcess::number(const QJsonValue &value)
{
    // Text is parsed as a 64-bit integer and keeps every digit, whereas a double is exact only up
    // to 2^53. Text that is not a number gives 0.
    return value.isString() ? value.toString().toLongLong() : qint64(value.toDouble());
}
