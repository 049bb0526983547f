/*
 * Serves one accepted socket at a time over HTTP or HTTPS, bounding each wait for the peer and
 * refusing requests that do not name the listener's own address. process_and_close_socket owns the
 * connection from registration to close: it does any TLS handshake, then runs the keep-alive
 * requests through one DeadlineStream. The stream tries the socket or TLS call first and polls
 * only when that would block, under a deadline renewed for each request. Open descriptors are kept
 * in a set under a mutex, through which closeConnections can interrupt connections that are being
 * served.
 */
#include "core/guarded_server.h"

#include "core/options.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, the rest cut off: 5 s and 250000 us give 5250, while 0 s and 999 us give 0.
int millisecondsOf(time_t sec, time_t usec)
{
    return int(sec * 1000 + usec / 1000);
}

// Waits until the socket can be read (or written), at most `timeoutMs` and never
// past the deadline.
bool waitFor(int fd, short events, int timeoutMs, Clock::time_point deadline)
{
    for (;;) {
        // Worked out again on each pass, so a poll interrupted by a signal cannot push the
        // deadline back. Less than a millisecond left counts as expired.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(std::min<long long>(left, timeoutMs)));
        // An error or hang-up on the socket also ends the poll with a positive result, so true
        // means that the next call will not block, not that data is there.
        if (ready > 0)
            return true;
        // With 5000 ms left and a timeout of 800, a silent poll ends here. With 800 left and a
        // timeout of 5000 it ran to the deadline instead, and the check at the top of the loop
        // ends the wait.
        if (ready == 0 && left > timeoutMs)
            return false; // the read or write timeout itself
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// For an address that is neither IPv4 nor IPv6, ip becomes empty and port keeps the caller's
// value.
void ipAndPort(const sockaddr_storage &address, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A connection as the requests on it see it: reads and writes that give up at the read
// or write timeout and at the current request's deadline, whichever comes first. Reads
// are buffered, since the request line and headers are read one byte at a time; the
// buffer lives as long as the connection, so bytes of the next request read ahead
// with this one are kept for it.
class DeadlineStream : public httplib::Stream
{
public:
    DeadlineStream(int fd, SSL *ssl, int readTimeoutMs, int writeTimeoutMs)
        : fd_(fd), ssl_(ssl), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs)
    {
    }

    void startRequest(Clock::time_point deadline) { deadline_ = deadline; }
    // Bytes already here, so no need to wait for the next request.
    bool hasBuffered() const { return pos_ < end_ || (ssl_ && SSL_pending(ssl_) > 0); }

    bool is_readable() const override
    {
        // Buffered bytes must be asked about first: they have already left the socket, so a poll
        // would wait for data that is in hand.
        return hasBuffered() || waitFor(fd_, POLLIN, readTimeoutMs_, deadline_);
    }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, writeTimeoutMs_, deadline_); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (pos_ == end_) {
            // A read of 4096 bytes or more goes straight to the caller's memory. This keeps the
            // byte order only because the buffer is empty at this point.
            if (size >= sizeof buffer_)
                return receive(ptr, size);
            const ssize_t got = receive(buffer_, sizeof buffer_);
            if (got <= 0)
                return got;
            pos_ = 0;
            end_ = size_t(got);
        }
        // May return less than asked: with 10 bytes buffered and 100 wanted it gives 10 and does
        // not touch the socket.
        const size_t n = std::min(size, end_ - pos_);
        std::memcpy(ptr, buffer_ + pos_, n);
        pos_ += n;
        return ssize_t(n);
    }

    // May send only a part and returns how much, so the caller has to go on with the rest. A
    // timeout, a passed deadline and a socket error all give -1.
    ssize_t write(const char *ptr, size_t size) override
    {
        for (;;) {
            if (ssl_) {
                const int n = SSL_write(ssl_, ptr, int(std::min<size_t>(size, INT_MAX)));
                if (n > 0)
                    return n;
                if (!retry(SSL_get_error(ssl_, n)))
                    return -1;
                continue;
            }
            // MSG_NOSIGNAL makes a connection closed by the peer an error return; otherwise
            // SIGPIPE would by default end the whole process.
            const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
                !waitFor(fd_, POLLOUT, writeTimeoutMs_, deadline_))
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            ipAndPort(address, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            ipAndPort(address, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    // Gives the byte count, 0 when the peer closed in an orderly way, and -1 on an error or when
    // the time is up.
    ssize_t receive(char *ptr, size_t size)
    {
        for (;;) {
            if (ssl_) {
                const int n = SSL_read(ssl_, ptr, int(std::min<size_t>(size, INT_MAX)));
                if (n > 0)
                    return n;
                const int error = SSL_get_error(ssl_, n);
                if (error == SSL_ERROR_ZERO_RETURN)
                    return 0;
                if (!retry(error))
                    return -1;
                continue;
            }
            const ssize_t n = ::recv(fd_, ptr, size, 0);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
                !waitFor(fd_, POLLIN, readTimeoutMs_, deadline_))
                return -1;
        }
    }

    // TLS may need to read to write and the other way round.
    bool retry(int sslError) const
    {
        if (sslError == SSL_ERROR_WANT_READ)
            return waitFor(fd_, POLLIN, readTimeoutMs_, deadline_);
        if (sslError == SSL_ERROR_WANT_WRITE)
            return waitFor(fd_, POLLOUT, writeTimeoutMs_, deadline_);
        return false;
    }

    int fd_;
    SSL *ssl_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    // Already past when the first wait comes, so a read or write that has to wait fails until
    // startRequest sets a real deadline.
    Clock::time_point deadline_ = Clock::now();
    char buffer_[4096];
    size_t pos_ = 0;
    size_t end_ = 0;
};

// An exact match that includes the port: for port 8080 "localhost:8080" passes, while "localhost"
// and "localhost:80" do not.
bool hostIsOwn(const std::string &host, int port)
{
    const std::string suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

} // namespace

GuardedServer::GuardedServer(const std::string &certChain, const std::string &key)
    : tls_(!certChain.empty())
{
    if (!tls_)
        return;
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_)
        return;
    SSL_CTX_set_options(ctx_,
                        SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(ctx_, certChain.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx_) != 1) {
        // tls_ stays true with a null ctx_, so connections are then closed unserved instead of
        // falling back to plain HTTP.
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

GuardedServer::~GuardedServer()
{
    if (ctx_)
        SSL_CTX_free(ctx_);
}

// Only shuts the sockets down, which wakes a thread polling on them. Closing stays with
// process_and_close_socket, which still uses the descriptor.
void GuardedServer::closeConnections()
{
    std::lock_guard<std::mutex> lock(openMutex_);
    for (int fd : open_)
        ::shutdown(fd, SHUT_RDWR);
}

int GuardedServer::requestDeadlineMs()
{
    // Read from the environment once, at the first call; later changes to the variable have no
    // effect.
    static const int deadline =
        millisecondsFromEnvironment("MIRASIM_REQUEST_DEADLINE_MS", 30 * 1000);
    return deadline;
}

bool GuardedServer::admits(const httplib::Request &req) const
{
    // A missing Host header reads as an empty string and is refused too.
    if (!hostIsOwn(req.get_header_value("Host"), ownPort_))
        return false;
    if (!req.has_header("Origin"))
        return true; // Miradesk and other programs send none
    // A browser on one of our own pages (the QQ/WeChat consent form) names that page.
    const std::string origin = req.get_header_value("Origin");
    const std::string scheme = tls_ ? "https://" : "http://";
    // The scheme has to match the listener's own, so "null" or an http origin on a TLS listener is
    // refused. substr runs only after the prefix matched, so its start is within the string.
    return origin.compare(0, scheme.size(), scheme) == 0 &&
           hostIsOwn(origin.substr(scheme.size()), ownPort_);
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        open_.insert(sock);
    }
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    const int readMs = millisecondsOf(read_timeout_sec_, read_timeout_usec_);
    const int writeMs = millisecondsOf(write_timeout_sec_, write_timeout_usec_);

    SSL *ssl = nullptr;
    // A plain connection is ready at once; a TLS one only after its handshake, so any failure
    // there skips the request loop and goes to the cleanup.
    bool ok = !tls_;
    if (tls_ && ctx_) {
        {
            std::lock_guard<std::mutex> lock(ctxMutex_);
            ssl = SSL_new(ctx_);
        }
        if (ssl && SSL_set_fd(ssl, sock) == 1) {
            SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            // One deadline for the whole handshake, so a peer sending a byte now and then cannot
            // stretch it past the read timeout.
            const auto deadline = Clock::now() + std::chrono::milliseconds(readMs);
            for (;;) {
                const int n = SSL_accept(ssl);
                if (n == 1) {
                    ok = true;
                    break;
                }
                const int error = SSL_get_error(ssl, n);
                const short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                                     : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                                     : 0;
                if (!events || !waitFor(sock, events, readMs, deadline))
                    break;
            }
        }
    }

    bool ret = false;
    DeadlineStream stream(sock, ssl, readMs, writeMs);
    for (size_t count = keep_alive_max_count_; ok && svr_sock_ != INVALID_SOCKET && count > 0;
         --count) {
        // Between requests a kept-alive connection may stay quiet this long.
        if (!stream.hasBuffered() &&
            !waitFor(sock, POLLIN, int(keep_alive_timeout_sec_ * 1000),
                     Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_)))
            break;
        // Set once the first bytes are there, so quiet time between requests does not count.
        // Reading the request, handling it and writing the answer share this one limit.
        stream.startRequest(Clock::now() + std::chrono::milliseconds(requestDeadlineMs()));
        bool closed = false;
        ret = process_request(stream, count == 1, closed, [this, &closed](httplib::Request &req) {
            if (admits(req))
                return;
            // Routing answers an unknown method with an error, which the common error
            // handler turns into the refusal; the body, if any, stays unread, so the
            // connection ends with this answer.
            req.method = refusedMethod();
            // Headers are a multimap, so without the erase a client's "keep-alive" would remain
            // beside the "close" added next.
            req.headers.erase("Connection");
            req.set_header("Connection", "close");
            closed = true;
        });
        if (!ret || closed)
            break;
    }

    if (ssl) {
        // ret is false if no request was served or the last one failed; the TLS goodbye is then
        // left out. SSL_free does not close the descriptor, since SSL_set_fd leaves that to the
        // caller.
        if (ret)
            SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    {
        // Taken out before the close: the system may give the same number to a new connection at
        // once, and closeConnections must not find a stale entry for it.
        std::lock_guard<std::mutex> lock(openMutex_);
        open_.erase(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
}

} // namespace sim
