#pragma once

#include "MinisignTestKeys.h"
#include "tests/support/TestHttpServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Whole files by path, and the status lines Miraboot writes whenever its
// window's label changes ("status: ..."), for every test that runs the launcher.
namespace LauncherFiles {
QByteArray readFile(const QString &path);
// Creates the folders on the way; a file that cannot be written ends the test program.
void writeFile(const QString &path, const QByteArray &content);
QStringList statusLines(const QByteArray &output);
} // namespace LauncherFiles

// A temporary installation folder, an update server on loopback and the key the
// installation trusts. Manifests use "@" for the server's base URL.
class UpdateFixture
{
public:
    UpdateFixture();

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString install() const { return m_install; }
    TestHttpServer &server() { return m_server; }
    const MinisignTestKey &key() const { return m_key; }

    void writeFile(const QString &relative, const QByteArray &content) const;
    QByteArray readFile(const QString &relative) const;
    bool exists(const QString &relative) const;
    // Every file below the root, relative to it, sorted.
    QStringList allFiles() const;

    // Serves the manifest and its signature (trusted comment "timestamp:N").
    void publish(const QByteArray &manifest, qint64 timestamp = 1700000000);
    void publishRaw(const QByteArray &manifest, const QByteArray &signature);
    void serve(const QByteArray &path, const QByteArray &content);

    // The paths of all requests except those for the manifest and its signature.
    QStringList fileRequests() const;

    static QString md5(const QByteArray &content);
    // <file name= dir= url= code=/>, attributes escaped.
    static QByteArray fileElement(const QString &name, const QString &dir, const QString &url,
                                  const QString &code);
    // Replaces "@" with the server's base URL.
    QByteArray withBase(QByteArray text) const;

private:
    QTemporaryDir m_root;
    QString m_install;
    TestHttpServer m_server;
    MinisignTestKey m_key;
};
