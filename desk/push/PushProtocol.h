#pragma once

#include <QByteArray>
#include <QString>

class QTcpSocket;

// The push channel of the vendor account host: once connected, the client
// announces the logged-in user; whatever the server sends back is only logged.
namespace PushProtocol {

// "reg" + the name label's text in the system's local 8-bit encoding, with no
// terminator and no length prefix.
QByteArray announcement(const QString &nameLabelText);

// A chunk the server sent, as UTF-8 text up to its first zero byte.
QString decodeChunk(const QByteArray &chunk);

// Aborts whatever the socket is doing and connects it to the push port of the
// account host, for reading and writing, any IP protocol.
void connectToPushHost(QTcpSocket &socket);

} // namespace PushProtocol
