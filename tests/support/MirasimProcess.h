#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real Mirasim on ephemeral ports with a data folder of its own, for
// end-to-end tests. It writes hosts.ini once every listener is bound; the
// test installs that file in its working directory and talks to it as
// Miradesk would.
class MirasimProcess
{
public:
    MirasimProcess() = default;
    ~MirasimProcess();

    MirasimProcess(const MirasimProcess &) = delete;
    MirasimProcess &operator=(const MirasimProcess &) = delete;

    // Starts build/bin/Mirasim (found through MIRA_BIN_DIR) and waits for its hosts.ini.
    bool start(int seed = 7, const QStringList &extraArguments = {}, int timeoutMs = 30000);
    void stop();

    QString hostsFile() const;
    QString dataDir() const { return m_dir.path(); }
    // Base URL of the admin listener (from hosts.ini, [mirasim] admin).
    QString adminUrl() const;
    QString errorText() const { return m_error; }
    QByteArray output();

    // Copies hosts.ini into the working directory and makes the program use it.
    void installHostsIni() const;

    static QString binaryPath();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    QByteArray m_output;
};
