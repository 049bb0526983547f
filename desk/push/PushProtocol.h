#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTcpSocket;

// The push channel of the vendor account host: once connected, the client
// announces the logged-in user; whatever the server sends back is only logged.
namespace PushProtocol {

// Any local process can listen on the push port, so no more than this is read
// of one connection; past it the connection is closed.
constexpr qint64 kMaxBytesPerConnection = 4096;

// "reg" + the name label's text ("<b>name</b>") in the system's local 8-bit
// encoding, with no terminator and no length prefix. Built from the name
// itself: the label shows it escaped.
QByteArray announcement(const QString &name);

// A chunk the server sent, as UTF-8 text up to its first zero byte.
QString decodeChunk(const QByteArray &chunk);

// What the server sent since the last call, decoded chunk by chunk, within the
// connection's allowance; once that is spent the connection is aborted and
// the last text says so.
QStringList readChunks(QTcpSocket &socket);

// Aborts whatever the socket is doing and connects it to the push port of the
// account host, for reading and writing, any IP protocol.
void connectToPushHost(QTcpSocket &socket);

} // namespace PushProtocol
