#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QNetworkCookie>
#include <QPair>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class TestCertificateAuthority;

// One request as it arrived on the wire, headers in their order.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const;                         // target without the query
    QByteArray query() const;                        // after "?", or empty
    QByteArray header(const QByteArray &name) const; // first, case-insensitive
    QList<QByteArray> headerNames() const;
};

// What the server answers to one request.
struct ScriptedReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/html; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers; // extra, e.g. Set-Cookie
    int delayMs = 0;                              // answer after a delay
    bool hang = false;                            // never answer (the connection stays open)
    bool dropConnection = false;                  // close without answering
    int truncateTo = -1; // announce the whole body, send only this many bytes, close

    static ScriptedReply ok(const QByteArray &body,
                            const QByteArray &contentType = "text/html; charset=utf-8");
    static ScriptedReply json(const QByteArray &body);
    static ScriptedReply withStatus(int code, const QByteArray &body = QByteArray());
};

// `reply` setting the cookie "name=value" for every path.
ScriptedReply withCookie(ScriptedReply reply, const QByteArray &cookie);

// A cookie the loopback servers are sent: 127.0.0.1, every path.
QNetworkCookie loopbackCookie(const QByteArray &name, const QByteArray &value);

// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port for tests. It runs
// on a thread of its own, so a test may wait however it likes; it records each
// request exactly as it arrived (headers in order, which a general-purpose
// server library does not keep) and answers from a script.
class TestHttpServer
{
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    // With a certificate authority the server speaks HTTPS with a certificate
    // for 127.0.0.1 issued by it.
    explicit TestHttpServer(const TestCertificateAuthority *tls = nullptr);
    ~TestHttpServer();

    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:port" or "https://127.0.0.1:port"
    QString baseUrl() const;

    // Answer requests whose path (without query) equals `path`; method "" = any.
    void route(const QByteArray &method, const QByteArray &path, const ScriptedReply &reply);
    void route(const QByteArray &method, const QByteArray &path, Handler handler);
    // Answer everything else (404 when unset).
    void setFallback(Handler handler);

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    void clearRequests();

    // Waits until n requests arrived, turning the caller's event loop meanwhile.
    bool waitForRequests(int n, int timeoutMs = 5000) const;

    // Internal: the worker thread calls these.
    ScriptedReply answer(const RecordedRequest &request);

private:
    struct Route
    {
        QByteArray method;
        QByteArray path;
        Handler handler;
    };

    mutable QMutex m_mutex;
    QList<Route> m_routes;
    Handler m_fallback;
    QList<RecordedRequest> m_requests;
    QThread m_thread;
    QObject *m_worker = nullptr;
    quint16 m_port = 0;
    bool m_tls = false;
};
