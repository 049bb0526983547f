#pragma once

#include <httplib.h>

#include <openssl/ssl.h>

#include <mutex>
#include <set>
#include <string>

namespace sim {

// The HTTP(S) server behind every listener. It serves each connection itself, so it
// can hold out what a web page or a hostile local user could send:
// - a request whose Host is not this listener's own address (127.0.0.1:port or
//   localhost:port), or whose Origin is another site's, is refused with 403 (a
//   page that rebinds its own name to 127.0.0.1 sends both);
// - every request, from its first byte to the last of the answer, must be done
//   within the request deadline, so a client that sends or reads a byte now and
//   then cannot hold a worker;
// - stop() also ends the connections still open, so a held connection cannot keep
//   Mirasim from stopping.
// Plain HTTP when no certificate is given, else TLS 1.2 or later.
class GuardedServer : public httplib::Server
{
public:
    // An empty certificate chain serves plain HTTP.
    GuardedServer(const std::string &certChain, const std::string &key);
    ~GuardedServer() override;

    bool is_valid() const override { return !tls_ || ctx_ != nullptr; }

    // The port the Host header must name; set once bound.
    void setOwnPort(int port) { ownPort_ = port; }
    // A request, from its first byte to the last of its answer: 30 s, or the
    // milliseconds in MIRASIM_REQUEST_DEADLINE_MS (tests).
    static int requestDeadlineMs();

    // Shuts down every open connection; their workers end at once.
    void closeConnections();

    // The method refused requests carry into routing; no client can send it.
    static const char *refusedMethod() { return "<refused>"; }

private:
    bool process_and_close_socket(socket_t sock) override;
    bool admits(const httplib::Request &req) const;

    bool tls_ = false;
    SSL_CTX *ctx_ = nullptr;
    std::mutex ctxMutex_;
    int ownPort_ = -1;
    std::mutex openMutex_;
    std::set<int> open_;
};

} // namespace sim
