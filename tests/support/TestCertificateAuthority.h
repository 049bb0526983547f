#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A certificate authority made at test time with the openssl tool, and a
// server certificate for 127.0.0.1 (subjectAltName IP) that it issued.
class TestCertificateAuthority
{
public:
    TestCertificateAuthority();

    bool isValid() const { return m_valid; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString serverCertFile() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString serverKeyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }
    QString errorText() const { return m_error; }

private:
    bool run(const QStringList &args);

    QTemporaryDir m_dir;
    bool m_valid = false;
    QString m_error;
};
