#pragma once

#include "core/guarded_server.h"
#include "core/worker_pool.h"

#include <httplib.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Every socket Mirasim listens on. Several host roles can share one listener
// (the account service and the sale-price service both live on port 60080).
enum class Listener
{
    VendorUser60080,
    VendorPush8080,
    VendorNetease60001,
    VendorYyg60000,
    VendorYyg60017,
    VendorNeteaseRank, // NetEase ranking, port 16317 (hosts.ini key "VendorYygApi_16317")
    VendorNews60020,
    VendorWeb,
    VendorImageHost,
    VendorUpdateHost,
    NeteaseWeb,
    NeteaseMobileWeb,
    NeteasePassport,
    YygPassport,
    YygApi,
    YygMember,
    YygCart,
    YygTrade,
    YygMobileWeb,
    YygWeixin,
    YygUserHome,
    YygFaceImage,
    YygWeb,
    Admin,
};

enum class Scheme
{
    Http,
    Https,
    Tcp
};

struct ListenerSpec
{
    Listener id;
    const char *name;
    Scheme scheme;
    int defaultPort;
    std::vector<const char *> roleKeys; // keys of hosts.ini [roles]
};

const std::vector<ListenerSpec> &listenerSpecs();
const ListenerSpec &specOf(Listener id);

// Owns the HTTP(S) servers; binds them all before any handler runs so that the base
// URLs are known when the sites are installed.
class ListenerSet
{
public:
    ListenerSet(bool ephemeral, const std::string &certChain, const std::string &key);
    ~ListenerSet();

    // Binds every HTTP(S) listener (the push port is bound by its own server);
    // returns false with a message when a port is taken.
    bool bindAll(std::string &error);
    void setPort(Listener id, int port); // for listeners bound elsewhere (push)

    httplib::Server &server(Listener id);
    int port(Listener id) const;
    std::string baseUrl(Listener id) const; // "http://127.0.0.1:61010", no trailing "/"

    void startAll();
    void stopAll();

    // Upper bound of worker threads over all listeners (one per open connection).
    static constexpr size_t maxWorkers = 512;
    // Of those, the admin listener's own, which no flood of the others can take.
    static constexpr size_t adminWorkers = 16;
    // Connections one listener serves at once; more wait until one ends. Far below
    // the pool, so one flooded listener leaves the others their workers.
    static constexpr size_t connectionCap = 128;

private:
    bool ephemeral_;
    // Declared before the servers, so they outlive their queues.
    WorkerPool workers_;
    WorkerPool adminWorkers_;
    std::map<Listener, std::unique_ptr<GuardedServer>> servers_;
    std::map<Listener, int> ports_;
    std::vector<std::thread> threads_;
};

// hosts.ini naming every role, the CA, the admin listener and its token; written
// atomically, readable by this user only.
bool writeHostsFile(const std::string &path, const ListenerSet &listeners,
                    const std::string &caPath, const std::string &adminToken);

} // namespace sim
