#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// The push channel on TCP (port 8080 by default): the client announces its user
// ("reg<b>name</b>"); the server logs it and answers a short greeting.
class PushServer
{
public:
    PushServer() = default;
    ~PushServer();

    // Binds 127.0.0.1:port (0 for any free port); returns the port or -1.
    int bind(int port);
    void start();
    void stop();

private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::set<int> clients_;
    std::condition_variable idle_;
};

} // namespace sim
