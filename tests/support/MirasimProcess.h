#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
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
    virtual ~MirasimProcess();

    MirasimProcess(const MirasimProcess &) = delete;
    MirasimProcess &operator=(const MirasimProcess &) = delete;

    // Starts build/bin/Mirasim (found through MIRA_BIN_DIR) and waits for its
    // hosts.ini. An empty dataDir is a fresh folder inside this instance's
    // temporary folder; a given one lets a test start Mirasim again on its store.
    bool start(quint64 seed = 7, const QStringList &extraArguments = {},
               const QString &dataDir = QString(), int timeoutMs = 30000);
    // Sends the signal (SIGTERM by default); true when Mirasim then ended by
    // itself with exit code 0.
    bool stop(int signal = 15);

    QString hostsFile() const;
    QString dataDir() const { return m_dataDir; }
    QString tempPath() const { return m_dir.path(); }
    // Base URL of a [roles] key and the CA file, from hosts.ini.
    QString role(const QString &key) const;
    QString caFile() const;

    // Base of the admin calls: the admin listener of hosts.ini [mirasim] followed by the
    // token of the same section as the first path segment ("http://127.0.0.1:<port>/<token>"),
    // which the listener requires; append "/admin/..." to it.
    QString adminUrl() const;
    QString adminToken() const;
    static QString adminUrlOf(const QString &hostsFile);

    // Blocking admin calls; the reply's JSON object, empty when there was none.
    QJsonObject adminGet(const QString &pathAndQuery) const;
    QJsonObject adminPost(const QString &pathAndQuery, const QByteArray &form = QByteArray()) const;
    // Moves Mirasim's simulated clock `seconds` ahead (POST /admin/advance): the SMS limits,
    // code lifetimes, update timestamps and the world all follow it.
    bool advanceClock(int seconds) const;
    QString errorText() const { return m_error; }
    // Of the running Mirasim, for reading its use of memory.
    qint64 processId() const { return m_process.processId(); }
    QByteArray output();
    bool waitForOutput(const QByteArray &text, int timeoutMs = 5000);

    // Copies hosts.ini into the working directory and makes the program use it.
    void installHostsIni() const;

    static QString binaryPath();

    // Reading admin replies: the one list a reply holds (the listener names it
    // after what it lists), and a number sent either as JSON number or as text.
    static QJsonArray listOf(const QJsonObject &reply);
    static qint64 number(const QJsonValue &value);

private:
    QString hostsValue(const QString &key) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_dataDir;
    QString m_error;
    QByteArray m_output;
};
