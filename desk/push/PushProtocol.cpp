#include "desk/push/PushProtocol.h"

#include "shell/core/HostRoles.h"

#include <QTcpSocket>

namespace PushProtocol {

QByteArray announcement(const QString &nameLabelText)
{
    return QByteArray("reg") + nameLabelText.toLocal8Bit();
}

QString decodeChunk(const QByteArray &chunk)
{
    const int zero = chunk.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? chunk : chunk.left(zero));
}

void connectToPushHost(QTcpSocket &socket)
{
    socket.abort();
    socket.connectToHost(HostRoles::hostName(HostRole::VendorUserPush),
                         HostRoles::port(HostRole::VendorUserPush), QIODevice::ReadWrite,
                         QAbstractSocket::AnyIPProtocol);
}

} // namespace PushProtocol
