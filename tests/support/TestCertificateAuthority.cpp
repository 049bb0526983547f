/*
 * Builds a short-lived CA and a server certificate signed by it by running the openssl tool in a
 * temporary folder, which is deleted together with the object. The constructor does all the work,
 * so check isValid() before using the file paths; after a failure errorText() holds what is known
 * about it.
 */
#include "tests/support/TestCertificateAuthority.h"

#include <QFile>
#include <QProcess>

TestCertificateAuthority::TestCertificateAuthority()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The address goes into an extension file because openssl x509 -req does not by default copy
    // extensions from the request.
    const QString ext = m_dir.filePath(QStringLiteral("san.ext"));
    QFile extFile(ext);
    if (extFile.open(QIODevice::WriteOnly))
        extFile.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // Closing flushes the text to disk before openssl, a separate process, reads it.
    extFile.close();

    const QString caKey = m_dir.filePath(QStringLiteral("ca.key"));
    const QString csr = m_dir.filePath(QStringLiteral("server.csr"));
    // Each step needs the files of the one before: CA pair, server key and request, then signing.
    // The && chain stops at the first failure, and -nodes leaves the keys without a passphrase.
    m_valid = run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), caFile(),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Test CA"), QStringLiteral("-addext"),
                   QStringLiteral("basicConstraints=critical,CA:TRUE")}) &&
              run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), serverKeyFile(),
                   QStringLiteral("-out"), csr, QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1")}) &&
              run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                   QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"), caKey,
                   QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), serverCertFile(),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext});
    // Whatever the umask: a CA file others may write is not trusted.
    QFile::setPermissions(caFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
}

bool TestCertificateAuthority::run(const QStringList &args)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    // waitForFinished() also returns false when openssl cannot be started; m_error may then be
    // empty.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    return true;
}
