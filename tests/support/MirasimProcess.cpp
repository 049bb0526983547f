#include "tests/support/MirasimProcess.h"

#include "shell/core/HostRoles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>

MirasimProcess::~MirasimProcess()
{
    stop();
}

QString MirasimProcess::binaryPath()
{
    const QByteArray dir = qgetenv("MIRA_BIN_DIR");
    return QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("Mirasim"));
}

QString MirasimProcess::hostsFile() const
{
    return m_dir.filePath(QStringLiteral("hosts.ini"));
}

bool MirasimProcess::start(int seed, const QStringList &extraArguments, int timeoutMs)
{
    if (!QFile::exists(binaryPath())) {
        m_error = QStringLiteral("no Mirasim at ") + binaryPath();
        return false;
    }
    QStringList args = {QStringLiteral("--ephemeral"),
                        QStringLiteral("--data"),
                        m_dir.filePath(QStringLiteral("data")),
                        QStringLiteral("--hosts-out"),
                        hostsFile(),
                        QStringLiteral("--seed"),
                        QString::number(seed)};
    args += extraArguments;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(binaryPath(), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (QFile::exists(hostsFile()))
            return true;
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("Mirasim ended: ") + QString::fromLocal8Bit(output());
            return false;
        }
        m_process.waitForReadyRead(50);
        m_output += m_process.readAll();
    }
    m_error = QStringLiteral("no hosts.ini in time: ") + QString::fromLocal8Bit(output());
    return false;
}

QByteArray MirasimProcess::output()
{
    m_output += m_process.readAll();
    return m_output;
}

void MirasimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString MirasimProcess::adminUrl() const
{
    QSettings ini(hostsFile(), QSettings::IniFormat);
    return ini.value(QStringLiteral("mirasim/admin")).toString();
}

void MirasimProcess::installHostsIni() const
{
    QFile::remove(QStringLiteral("hosts.ini"));
    QFile::copy(hostsFile(), QStringLiteral("hosts.ini"));
    HostRoles::reload();
    HostRoles::applyTlsTrust();
}
