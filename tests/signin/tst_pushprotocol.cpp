/*
 * Checks the push protocol over real loopback sockets: the bytes the client announces, the
 * decoding of what the server sends, and a second connect on the same socket. Each test listens
 * first and then writes the port into the hosts file, because connectToPushHost takes no address
 * and has to find it there. The announcement depends on the locale codec, a global setting that
 * cleanup resets after each test.
 */
#include "desk/push/PushProtocol.h"
#include "tests/support/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QtTest>

// The push announcement as it arrives at a real TCP server on loopback.
class TestPushProtocol : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::cleanWorkingDirectory(); }
    // A null codec makes Qt go back to the system's own, so the GB18030 row does not affect later
    // tests.
    void cleanup() { QTextCodec::setCodecForLocale(nullptr); }

    void announcementBytesOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("localCodec");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QByteArray>("expected");
        // The name is encoded with the locale codec while the tags stay ASCII: the same two
        // characters take six bytes in UTF-8 and four in GB18030, for 16 and 14 bytes in all.
        QTest::newRow("utf-8 locale") << QByteArray("UTF-8") << QStringLiteral("夺宝")
                                      << QByteArray("reg<b>\xe5\xa4\xba\xe5\xae\x9d</b>");
        QTest::newRow("gb18030 locale") << QByteArray("GB18030") << QStringLiteral("夺宝")
                                        << QByteArray("reg<b>\xb6\xe1\xb1\xa6</b>");
        QTest::newRow("latin account") << QByteArray("UTF-8") << QStringLiteral("13812345678")
                                       << QByteArray("reg<b>13812345678</b>");
    }

    void announcementBytesOnTheWire()
    {
        QFETCH(QByteArray, localCodec);
        QFETCH(QString, nickname);
        QFETCH(QByteArray, expected);
        QTextCodec *codec = QTextCodec::codecForName(localCodec);
        // codecForName returns null if this Qt lacks the codec; going on would silently test the
        // system's default.
        QVERIFY(codec);
        QTextCodec::setCodecForLocale(codec);

        QTcpServer server;
        // Port 0 lets the system pick a free port, so it can be read only after listening.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        TestSupport::writeHostsIni(
            {{HostRole::VendorUserPush,
              QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())}});

        // The client side as the main window drives it: connect, announce once connected.
        QTcpSocket client;
        const QString name = nickname;
        // Attached before connecting, so the signal cannot be missed.
        connect(&client, &QTcpSocket::connected, &client,
                [&] { client.write(PushProtocol::announcement(name)); });
        PushProtocol::connectToPushHost(client);

        QVERIFY(TestSupport::waitFor([&] { return server.hasPendingConnections(); }));
        QTcpSocket *peer = server.nextPendingConnection();
        // The announcement may already sit in the peer's buffer when it is handed over.
        QByteArray received;
        // TCP may deliver the text in pieces, so they are gathered until the expected length is
        // reached.
        QVERIFY(TestSupport::waitFor([&] {
            received += peer->readAll();
            return received.size() >= expected.size();
        }));
        // Closing the client brings the peer to the end of the stream, so surplus bytes would be
        // picked up by the last read and fail the comparison.
        client.disconnectFromHost();
        QVERIFY(TestSupport::waitFor(
            [&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        received += peer->readAll();
        // Exactly the announcement: nothing before, no terminator after.
        QCOMPARE(received, expected);
    }

    void serverChunksAreReadUpToTheFirstZeroByte_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("welcome") << QStringLiteral("welcome");
        // The length is given because the array would otherwise end at the zero byte: 2 + 1 + 7 =
        // 10 bytes.
        QTest::newRow("zero ends the text")
            << QByteArray("ok\0garbage", 10) << QStringLiteral("ok");
        QTest::newRow("utf-8") << QByteArray("\xe5\x85\xac\xe5\x91\x8a") << QStringLiteral("公告");
        QTest::newRow("leading zero") << QByteArray("\0abc", 4) << QString();
    }

    void serverChunksAreReadUpToTheFirstZeroByte()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QString, text);
        QCOMPARE(PushProtocol::decodeChunk(chunk), text);

        // And the same bytes sent by a server arrive intact for decoding.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        TestSupport::writeHostsIni(
            {{HostRole::VendorUserPush,
              QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())}});
        QTcpSocket client;
        QByteArray read;
        connect(&client, &QTcpSocket::readyRead, &client, [&] { read += client.readAll(); });
        PushProtocol::connectToPushHost(client);
        QVERIFY(TestSupport::waitFor([&] { return server.hasPendingConnections(); }));
        // Sends the whole array with its zero bytes. The client must receive just as many, which
        // shows that the cut happens in decodeChunk and not on the way.
        server.nextPendingConnection()->write(chunk);
        QVERIFY(TestSupport::waitFor([&] { return read.size() == chunk.size(); }));
        QCOMPARE(PushProtocol::decodeChunk(read), text);
    }

    void reconnectAbortsTheOldConnection()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        TestSupport::writeHostsIni(
            {{HostRole::VendorUserPush,
              QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())}});
        QTcpSocket client;
        PushProtocol::connectToPushHost(client);
        QVERIFY(TestSupport::waitFor([&] { return server.hasPendingConnections(); }));
        QTcpSocket *first = server.nextPendingConnection();
        // The same socket connects again without being closed first. The server must see a second
        // connection and the end of the first one, so that no old link stays open beside the new.
        PushProtocol::connectToPushHost(client);
        QVERIFY(TestSupport::waitFor([&] { return server.hasPendingConnections(); }));
        QVERIFY(TestSupport::waitFor(
            [&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    }
};

// Only sockets and an event loop are needed, so no display is required.
QTEST_GUILESS_MAIN(TestPushProtocol)
#include "tst_pushprotocol.moc"
