/*
 * Runs a scripted HTTP/1.1 server on a thread of its own and keeps a log of what it was asked. A
 * Worker on that thread cuts the bytes of each connection into requests, passes each to
 * TestHttpServer::answer() and writes back the reply it gets. The routes, the fallback and the
 * request log are shared with the test's thread, so both sides reach them under m_mutex. Handlers
 * run on the server thread, so what they capture must outlive the server and bear use from there.
 */
#include "tests/support/TestHttpServer.h"

#include "tests/support/TestCertificateAuthority.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    // Other codes still give a well-formed status line; 418 goes out as "418 Status".
    default:
        return "Status";
    }
}

// Lives on the server thread: accepts connections, parses requests, answers.
class Worker : public QTcpServer
{
public:
    // Certificate and key are read here, on the creating thread, so `tls` is not needed after
    // construction. The key must be an elliptic-curve one in PEM form, as QSslKey is told the
    // algorithm.
    Worker(TestHttpServer *owner, const TestCertificateAuthority *tls) : m_owner(owner)
    {
        if (tls) {
            m_tls = true;
            QFile cert(tls->serverCertFile());
            QFile key(tls->serverKeyFile());
            cert.open(QIODevice::ReadOnly);
            key.open(QIODevice::ReadOnly);
            m_cert = QSslCertificate(cert.readAll(), QSsl::Pem);
            m_key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
        }
    }

protected:
    // Overridden so that the server makes the sockets itself: TLS needs a QSslSocket in place of
    // the plain one. As children of the worker they live on its thread and are deleted with it.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = nullptr;
        if (m_tls) {
            auto *ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            // Certificate and key have to be set before the handshake starts. After it readyRead
            // delivers decrypted bytes, so the parsing is the same for both kinds of socket.
            ssl->setLocalCertificate(m_cert);
            ssl->setPrivateKey(m_key);
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Deferred, because respond() may abort the socket while onReadyRead() is still using it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Bytes gather per connection until a whole request is there; what follows it stays for the
    // next round, so one read may yield several requests. Nothing is removed before that, so an
    // incomplete request is parsed again from its start when more arrives.
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const int headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            RecordedRequest request;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            // value() gives an empty array for a missing part, so a malformed request line leaves
            // method or target empty instead of failing an assertion.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            qint64 contentLength = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                // Skips lines without a colon or with nothing before it.
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    contentLength = value.toLongLong();
            }
            // With "POST /a HTTP/1.1", "Content-Length: 5" and "hel" received, headerEnd is 35 and
            // bodyStart 39; 42 - 39 = 3 is less than 5, so the request waits. Without a
            // Content-Length the body counts as empty.
            const int bodyStart = headerEnd + 4;
            if (buffer.size() - bodyStart < contentLength)
                return; // wait for the rest of the body
            request.body = buffer.mid(bodyStart, int(contentLength));
            buffer.remove(0, bodyStart + int(contentLength));
            respond(socket, m_owner->answer(request));
        }
    }

    void respond(QTcpSocket *socket, const ScriptedReply &reply)
    {
        if (reply.hang)
            return;
        if (reply.dropConnection) {
            socket->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                         reasonPhrase(reply.status) + "\r\n";
        // Gives the full body size even when less is sent. The client also needs it to find the
        // end of a reply, as the connection stays open.
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        if (!reply.contentType.isEmpty())
            out += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto &header : reply.headers)
            out += header.first + ": " + header.second + "\r\n";
        out += "Connection: keep-alive\r\n\r\n";
        // A body of 10 bytes with truncateTo 4 announces 10, sends 4 and closes; with truncateTo
        // 10 or more it goes out whole and the connection stays open.
        const bool truncate = reply.truncateTo >= 0 && reply.truncateTo < reply.body.size();
        out += truncate ? reply.body.left(reply.truncateTo) : reply.body;

        // The client may hang up during the delay and the socket be deleted, so the delayed send
        // checks for it first.
        QPointer<QTcpSocket> guard(socket);
        auto send = [guard, out, truncate] {
            if (!guard)
                return;
            guard->write(out);
            guard->flush();
            if (truncate)
                guard->disconnectFromHost();
        };
        // With the worker as context the timer fires on the server thread, and not at all once the
        // worker is gone.
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, send);
        else
            send();
    }

    TestHttpServer *m_owner;
    bool m_tls = false;
    QSslCertificate m_cert;
    QSslKey m_key;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

// The first "?" divides the target: "/a?b=1" gives path "/a" and query "b=1".
QByteArray RecordedRequest::path() const
{
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray RecordedRequest::query() const
{
    const int q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names << h.first;
    return names;
}

ScriptedReply ScriptedReply::ok(const QByteArray &body, const QByteArray &contentType)
{
    ScriptedReply r;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// Appends, so nested calls send one Set-Cookie line per cookie.
ScriptedReply withCookie(ScriptedReply reply, const QByteArray &cookie)
{
    reply.headers.append(qMakePair(QByteArray("Set-Cookie"), cookie + "; Path=/"));
    return reply;
}

QNetworkCookie loopbackCookie(const QByteArray &name, const QByteArray &value)
{
    QNetworkCookie cookie(name, value);
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    return cookie;
}

ScriptedReply ScriptedReply::json(const QByteArray &body)
{
    return ok(body, "application/json; charset=utf-8");
}

ScriptedReply ScriptedReply::withStatus(int code, const QByteArray &body)
{
    ScriptedReply r;
    r.status = code;
    r.body = body;
    return r;
}

// The worker has no parent, which moveToThread() requires. listen() must run on the worker's
// thread, where its socket events are handled; the blocking call keeps `port` alive meanwhile and
// lets port() be valid on return. It is 0 when listening failed.
TestHttpServer::TestHttpServer(const TestCertificateAuthority *tls) : m_tls(tls != nullptr)
{
    m_thread.start();
    auto *worker = new Worker(this, tls);
    worker->moveToThread(&m_thread);
    m_worker = worker;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        worker,
        [worker, &port] {
            if (worker->listen(QHostAddress::LocalHost, 0))
                port = worker->serverPort();
        },
        Qt::BlockingQueuedConnection);
    m_port = port;
}

// The worker is deleted on its own thread while that still runs its event loop, and the thread is
// ended afterwards. Destroying the server from a handler would deadlock on the blocking call.
TestHttpServer::~TestHttpServer()
{
    QObject *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString TestHttpServer::baseUrl() const
{
    return QString::fromLatin1(m_tls ? "https" : "http") + QStringLiteral("://127.0.0.1:") +
           QString::number(m_port);
}

void TestHttpServer::route(const QByteArray &method, const QByteArray &path,
                           const ScriptedReply &reply)
{
    route(method, path, [reply](const RecordedRequest &) { return reply; });
}

// Method "" is a key of its own here: routes for "" and "GET" on one path coexist, and answer()
// takes the one added first. A replaced route keeps its place.
void TestHttpServer::route(const QByteArray &method, const QByteArray &path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // A later route for the same request replaces the earlier one.
    for (int i = 0; i < m_routes.size(); ++i) {
        if (m_routes.at(i).method == method && m_routes.at(i).path == path) {
            m_routes[i].handler = std::move(handler);
            return;
        }
    }
    m_routes.append({method, path, std::move(handler)});
}

void TestHttpServer::setFallback(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_fallback = std::move(handler);
}

QList<RecordedRequest> TestHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int TestHttpServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.size();
}

void TestHttpServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

bool TestHttpServer::waitForRequests(int n, int timeoutMs) const
{
    // Keeps the caller's event loop turning: a request the caller's network
    // manager has queued only goes out while it does.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (requestCount() >= n)
            return true;
        if (QAbstractEventDispatcher::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    // Catches a request that came during the last sleep, and makes a timeout of 0 a plain check.
    return requestCount() >= n;
}

// The request is logged before its handler runs, so waitForRequests() can return before the reply
// is sent.
ScriptedReply TestHttpServer::answer(const RecordedRequest &request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        for (const Route &r : qAsConst(m_routes)) {
            if ((r.method.isEmpty() || r.method == request.method) && r.path == request.path()) {
                handler = r.handler;
                break;
            }
        }
        if (!handler)
            handler = m_fallback;
    }
    if (!handler)
        return ScriptedReply::withStatus(404, "not found");
    // Called with the mutex released, on a copy of the handler: a handler may itself add routes or
    // read the log, and a slow one doesn't block the test's thread.
    return handler(request);
}
