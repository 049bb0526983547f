/*
 * Connects to the push host, builds the announcement and reads replies within a byte allowance.
 * The allowance lives in a property on the socket: connectToPushHost resets it and readChunks
 * spends it, so both must work on the same socket.
 */
#include "desk/push/PushProtocol.h"

#include "shell/core/HostRoles.h"

#include <QTcpSocket>

namespace PushProtocol {

namespace {

const char kAllowanceProperty[] = "pushAllowance";

} // namespace

QByteArray announcement(const QString &name)
{
    return QByteArray("reg") + QStringLiteral("<b>%1</b>").arg(name).toLocal8Bit();
}

QString decodeChunk(const QByteArray &chunk)
{
    const int zero = chunk.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? chunk : chunk.left(zero));
}

QStringList readChunks(QTcpSocket &socket)
{
    qint64 left = socket.property(kAllowanceProperty).toLongLong();
    QStringList texts;
    while (socket.bytesAvailable() > 0 && left > 0) {
        const QByteArray chunk = socket.read(qMin(socket.bytesAvailable(), left));
        if (chunk.isEmpty())
            break;
        // Raw bytes count, including those after a zero byte that decodeChunk drops. If 4096 bytes
        // arrive at once, left falls to 0 and the connection is aborted below.
        left -= chunk.size();
        texts << decodeChunk(chunk);
    }
    socket.setProperty(kAllowanceProperty, left);
    if (left <= 0 && socket.state() != QAbstractSocket::UnconnectedState) {
        texts << QStringLiteral("push channel: more than %1 bytes, closed")
                     .arg(kMaxBytesPerConnection);
        socket.abort();
    }
    return texts;
}

void connectToPushHost(QTcpSocket &socket)
{
    // Ends the old connection before the allowance is renewed, so its unread bytes are not charged
    // to the new one.
    socket.abort();
    socket.setProperty(kAllowanceProperty, kMaxBytesPerConnection);
    // Qt buffers no more than the allowance: the rest waits in the system, unread.
    socket.setReadBufferSize(kMaxBytesPerConnection);
    socket.connectToHost(HostRoles::hostName(HostRole::VendorUserPush),
                         HostRoles::port(HostRole::VendorUserPush), QIODevice::ReadWrite,
                         QAbstractSocket::AnyIPProtocol);
}

} // namespace PushProtocol
