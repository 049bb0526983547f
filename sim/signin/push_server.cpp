#include "signin/push_server.h"

#include "core/log.h"
#include "core/options.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {
constexpr size_t maxClients = 64;
// Checked before a chunk is appended, so the text can pass it by one read: 4095 bytes held plus
// 1024 received gives 5119.
constexpr size_t maxAnnouncement = 4096;
constexpr int defaultIdleLimitMs = 5 * 60 * 1000;

} // namespace

PushServer::PushServer()
    : idleLimitMs_(millisecondsFromEnvironment("MIRASIM_PUSH_IDLE_MS", defaultIdleLimitMs))
{
}

PushServer::~PushServer()
{
    stop();
}

int PushServer::bind(int port)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(listenFd_);
        // Reset so that stop() does not close the same descriptor number a second time.
        listenFd_ = -1;
        return -1;
    }
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0)
        return -1;
    return ntohs(addr.sin_port);
}

void PushServer::start()
{
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void PushServer::stop()
{
    // The destructor calls stop() again after an explicit stop, and the exchange turns that second
    // call into a no-op. The flag is not cleared again, so a stopped server cannot be restarted.
    if (stopping_.exchange(true))
        return;
    // The accept loop polls without a timeout, so the flag alone would not wake it and the join
    // below would hang.
    if (wakePipe_[1] >= 0) [[maybe_unused]]
        ssize_t n = ::write(wakePipe_[1], "x", 1);
    if (acceptThread_.joinable())
        acceptThread_.join();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Shutdown wakes the client threads but leaves the descriptors open, because serve()
        // closes its own.
        for (int fd : clients_)
            ::shutdown(fd, SHUT_RDWR);
        // Waiting releases the mutex, which serve() needs in order to erase its entry. The wait
        // ends after five seconds even if clients remain.
        idle_.wait_for(lock, std::chrono::seconds(5), [this] { return clients_.empty(); });
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    for (int fd : wakePipe_)
        if (fd >= 0)
            ::close(fd);
    listenFd_ = wakePipe_[0] = wakePipe_[1] = -1;
}

void PushServer::acceptLoop()
{
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            break;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (clients_.size() >= maxClients) {
            ::close(fd);
            continue;
        }
        // Registered under the lock before its thread starts, so stop() finds the connection even
        // if serve() has not run yet.
        clients_.insert(fd);
        std::thread([this, fd] { serve(fd); }).detach();
    }
}

void PushServer::serve(int fd)
{
    std::string announcement;
    bool greeted = false;
    char buffer[1024];
    auto lastHeard = std::chrono::steady_clock::now();
    for (;;) {
        // With no text pending the wait is at most a second, so that the idle limit and stopping_
        // are looked at regularly. With text pending, 300 ms of silence ends the announcement.
        pollfd p{fd, POLLIN, 0};
        // The announcement has no terminator: what arrived when the line goes quiet is it.
        const int ready = ::poll(&p, 1, announcement.empty() ? std::min(idleLimitMs_, 1000) : 300);
        if (ready == 0 && !announcement.empty()) {
            std::string shown;
            // Control characters become dots, which keeps a client from breaking the log line;
            // bytes from 0x80 up pass through, so UTF-8 text survives.
            for (unsigned char c : announcement)
                shown += (c < 0x20 || c == 0x7f) ? '.' : char(c);
            logLine("push: " + shown);
            if (!greeted) {
                const std::string greeting = "欢迎使用夺宝助手";
                [[maybe_unused]] ssize_t n =
                    ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
                greeted = true;
            }
            announcement.clear();
            continue;
        }
        if (ready <= 0 && announcement.empty() && !stopping_) {
            if (std::chrono::steady_clock::now() - lastHeard <
                std::chrono::milliseconds(idleLimitMs_))
                continue;
            logLine("push: client quiet for " + std::to_string(idleLimitMs_) + " ms, dropped");
            break;
        }
        // A poll error with text pending, or a stop during a quiet spell, yields n = 0 here and
        // leaves the loop just as a closed connection does.
        const ssize_t n = ready > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : 0;
        if (n <= 0 || stopping_)
            break;
        lastHeard = std::chrono::steady_clock::now();
        if (announcement.size() < maxAnnouncement)
            announcement.append(buffer, size_t(std::min<ssize_t>(n, ssize_t(maxAnnouncement))));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Erased before the close and under the same lock: once closed, the number can be given to a
    // new connection, which must not find the old entry in the set.
    clients_.erase(fd);
    ::close(fd);
    idle_.notify_all();
}

} // namespace sim
