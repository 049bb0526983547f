/*
 * Builds the local servers from one fixed table and runs them. ListenerSet creates a GuardedServer
 * for each table entry that is not raw TCP, bindAll gives the servers their ports, startAll runs
 * each accept loop in a thread of its own, and stopAll, which the destructor calls too, ends them.
 * Ports and base URLs are known after bindAll, or after setPort for TCP, and writeHostsFile needs
 * them to write down where each role is served.
 */
#include "core/listeners.h"

#include "core/crypto.h"
#include "core/http_util.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace sim {

// Built on first use and not changed afterwards, so references from specOf stay valid. An entry
// may serve two roles at one address, as the first does; the admin entry has no role keys, so
// writeHostsFile writes its address separately.
const std::vector<ListenerSpec> &listenerSpecs()
{
    static const std::vector<ListenerSpec> table = {
        {Listener::VendorUser60080,
         "VendorUserApi",
         Scheme::Http,
         60080,
         {"VendorUserApi_60080", "VendorNeteaseApi_60080"}},
        {Listener::VendorPush8080, "VendorUserApi push", Scheme::Tcp, 8080, {"VendorUserApi_8080"}},
        {Listener::VendorNetease60001,
         "VendorNeteaseApi",
         Scheme::Http,
         60001,
         {"VendorNeteaseApi_60001"}},
        {Listener::VendorYyg60000, "VendorYygApi", Scheme::Http, 60000, {"VendorYygApi_60000"}},
        {Listener::VendorYyg60017,
         "VendorYygApi ranking",
         Scheme::Http,
         60017,
         {"VendorYygApi_60017"}},
        {Listener::VendorNeteaseRank,
         "VendorYygApi ranking 163",
         Scheme::Http,
         16317,
         {"VendorYygApi_16317"}},
        {Listener::VendorNews60020, "VendorNewsApi", Scheme::Http, 60020, {"VendorNewsApi_60020"}},
        {Listener::VendorWeb, "VendorWeb", Scheme::Http, 61001, {"VendorWeb"}},
        {Listener::VendorImageHost, "VendorImageHost", Scheme::Http, 61002, {"VendorImageHost"}},
        {Listener::VendorUpdateHost, "VendorUpdateHost", Scheme::Http, 61003, {"VendorUpdateHost"}},
        {Listener::NeteaseWeb, "NeteaseWeb", Scheme::Http, 61010, {"NeteaseWeb"}},
        {Listener::NeteaseMobileWeb, "NeteaseMobileWeb", Scheme::Http, 61011, {"NeteaseMobileWeb"}},
        {Listener::NeteasePassport, "NeteasePassport", Scheme::Https, 61012, {"NeteasePassport"}},
        {Listener::YygPassport, "YygPassport", Scheme::Https, 61020, {"YygPassport"}},
        {Listener::YygApi, "YygApi", Scheme::Http, 61021, {"YygApi"}},
        {Listener::YygMember, "YygMember", Scheme::Http, 61022, {"YygMember"}},
        {Listener::YygCart, "YygCart", Scheme::Http, 61023, {"YygCart"}},
        {Listener::YygTrade, "YygTrade", Scheme::Http, 61024, {"YygTrade"}},
        {Listener::YygMobileWeb, "YygMobileWeb", Scheme::Http, 61025, {"YygMobileWeb"}},
        {Listener::YygWeixin, "YygWeixin", Scheme::Http, 61026, {"YygWeixin"}},
        {Listener::YygUserHome, "YygUserHome", Scheme::Http, 61027, {"YygUserHome"}},
        {Listener::YygFaceImage, "YygFaceImage", Scheme::Http, 61028, {"YygFaceImage"}},
        {Listener::YygWeb, "YygWeb", Scheme::Http, 61029, {"YygWeb"}},
        {Listener::Admin, "admin", Scheme::Http, 61099, {}},
    };
    return table;
}

const ListenerSpec &specOf(Listener id)
{
    for (const auto &entry : listenerSpecs())
        if (entry.id == id)
            return entry;
    throw std::logic_error("unknown listener");
}

namespace {

// cpp-httplib listens with a backlog of 5: a burst of new connections (a dashboard opening,
// a client reconnecting after its keep-alive ended) overflows it, and a dropped SYN is only
// sent again after a second. The library does not let us choose the backlog, so the bound
// socket is found by its port and listen() is called again, which only resizes the queue.
void widenBacklog(int port)
{
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return;
    while (const dirent *entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        // The directory entries . and .. read as 0 and fall under this test, as do the standard
        // streams. The descriptor of the directory being read is skipped too.
        if (fd <= 2 || fd == dirfd(fds))
            continue;
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // Descriptors that are not sockets fail getsockopt, and connected sockets are not in the
        // listening state. The port is stored in network byte order, hence ntohs.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port)
            continue;
        ::listen(fd, SOMAXCONN);
    }
    closedir(fds);
}

} // namespace

// The admin workers are taken out of maxWorkers, so the two pool sizes add up to it, and the admin
// listener draws on a pool the other listeners do not use. No thread is started here, so a throw
// leaves none to stop.
ListenerSet::ListenerSet(bool ephemeral, const std::string &certChain, const std::string &key)
    : ephemeral_(ephemeral), workers_(maxWorkers - adminWorkers), adminWorkers_(adminWorkers)
{
    for (const auto &entry : listenerSpecs()) {
        // Left without a server: server() throws for it, and its port arrives through setPort.
        if (entry.scheme == Scheme::Tcp)
            continue;
        auto server = entry.scheme == Scheme::Https
                          ? std::make_unique<GuardedServer>(certChain, key)
                          : std::make_unique<GuardedServer>(std::string(), std::string());
        if (!server->is_valid())
            throw std::runtime_error("cannot load the server certificate " + certChain);
        const bool admin = entry.id == Listener::Admin;
        WorkerPool *pool = admin ? &adminWorkers_ : &workers_;
        const size_t cap = admin ? adminWorkers : connectionCap;
        // The server takes ownership of the raw queue pointer, hence release. The lambda keeps a
        // pointer to a member pool, so the set must stay in place while its servers run.
        server->new_task_queue = [pool, cap] { return pool->queueForListener(cap).release(); };
        applyCommonSettings(*server, entry.name, 1 << 20);
        servers_.emplace(entry.id, std::move(server));
    }
}

ListenerSet::~ListenerSet()
{
    // Destroying a std::thread that is still joinable ends the program, so the threads are joined
    // here first.
    stopAll();
}

// Stops at the first port it cannot get, with the reason in error; servers bound before that keep
// their ports. In ephemeral mode the system chooses each port, so the defaults in the table need
// not be free.
bool ListenerSet::bindAll(std::string &error)
{
    for (auto &entry : servers_) {
        const ListenerSpec &listener = specOf(entry.first);
        int port = -1;
        if (ephemeral_) {
            port = entry.second->bind_to_any_port("127.0.0.1");
        } else if (entry.second->bind_to_port("127.0.0.1", listener.defaultPort)) {
            port = listener.defaultPort;
        }
        if (port <= 0) {
            error = std::string("cannot listen for ") + listener.name + " on 127.0.0.1:" +
                    (ephemeral_ ? std::string("<any>") : std::to_string(listener.defaultPort));
            return false;
        }
        ports_[entry.first] = port;
        // The Host check compares with this port; until it is set, ownPort_ is -1 and ordinary
        // requests would be refused.
        entry.second->setOwnPort(port);
        widenBacklog(port);
    }
    return true;
}

void ListenerSet::setPort(Listener id, int port)
{
    ports_[id] = port;
}

httplib::Server &ListenerSet::server(Listener id)
{
    auto it = servers_.find(id);
    if (it == servers_.end())
        throw std::logic_error("listener without HTTP server");
    return *it->second;
}

int ListenerSet::port(Listener id) const
{
    auto it = ports_.find(id);
    return it == ports_.end() ? -1 : it->second;
}

std::string ListenerSet::baseUrl(Listener id) const
{
    const ListenerSpec &entry = specOf(id);
    const char *scheme = entry.scheme == Scheme::Https ? "https"
                         : entry.scheme == Scheme::Tcp ? "tcp"
                                                       : "http";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port(id));
}

void ListenerSet::startAll()
{
    for (auto &entry : servers_) {
        httplib::Server *server = entry.second.get();
        threads_.emplace_back([server] { server->listen_after_bind(); });
    }
}

void ListenerSet::stopAll()
{
    workers_.beginStop();
    adminWorkers_.beginStop();
    // stop() only reaches a server whose accept loop already runs, so wait for that first.
    for (auto &entry : servers_) {
        // At most 200 waits of 10 ms, so 2 s for each server. Without threads, as on a second call
        // or after a failed bindAll, the wait is skipped.
        for (int i = 0; i < 200 && !threads_.empty() && !entry.second->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The accept loop is told to end before the open connections are shut; the other order
        // would let new ones arrive in between.
        entry.second->stop();
        // A held connection would keep its worker, and the stop, waiting.
        entry.second->closeConnections();
    }
    for (auto &thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}

// Needs the ports of all listeners, the TCP one included, so call it after bindAll and setPort.
// Returns the result of the atomic write.
bool writeHostsFile(const std::string &path, const ListenerSet &listeners,
                    const std::string &caPath, const std::string &adminToken)
{
    std::string text = "; written by Mirasim: every role points at this Mirasim's listeners\n"
                       "[roles]\n";
    for (const auto &entry : listenerSpecs())
        for (const char *key : entry.roleKeys)
            text += std::string(key) + "=" + listeners.baseUrl(entry.id) + "\n";
    auto quoted = [](const std::string &value) {
        // A value with a separator, quote, backslash or space is put in quotes: /my data/ca.pem
        // becomes "/my data/ca.pem", while /data/ca.pem goes out as it is.
        if (value.find_first_of(",;\"\\ ") == std::string::npos)
            return value;
        std::string out = "\"";
        for (char c : value) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    };
    text += "\n[tls]\nca=" + quoted(caPath) + "\n";
    text += "\n[mirasim]\nadmin=" + listeners.baseUrl(Listener::Admin) + "\n";
    text += "token=" + adminToken + "\n";
    // The admin token is a secret of this data folder: the file is for this user only.
    return writeFileAtomic(path, text, 0600);
}

} // namespace sim
