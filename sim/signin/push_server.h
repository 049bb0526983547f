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
// ("reg<b>name</b>"); the server logs it and answers a short greeting. A client quiet
// for the idle limit is dropped, so idle connections cannot take every place.
class PushServer
{
public:
    // Five minutes, or the milliseconds in MIRASIM_PUSH_IDLE_MS (tests).
    PushServer();
    ~PushServer();

    // Binds 127.0.0.1:port (0 for any free port); returns the port or -1.
    int bind(int port);
    void start();
    void stop();

private:
    void acceptLoop();
    void serve(int fd);

    int idleLimitMs_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::set<int> clients_;
    std::condition_variable idle_;
};

} // namespace sim
