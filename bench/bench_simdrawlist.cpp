// Requests per second and latency percentiles of the vendor draw-list endpoint
// ("/?goodsid=<id>&num=30" on the NetEase data service) with concurrent keep-alive clients.
// Starts its own Mirasim (ephemeral ports, temporary data folder), stops it at the end.
//
//   bench_simdrawlist [--clients N] [--requests PER_CLIENT] [--mirasim PATH]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that Mirasim
// inherits the environment.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Returns the rest of the first line that starts with the key and an equals sign: for key "seed",
// "seed=1" gives "1". Section headings are not considered, and a file that can't be opened or a
// missing key gives an empty string.
std::string iniValue(const std::string &path, const std::string &key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

bool splitUrl(const std::string &url, std::string &host, int &port)
{
    const auto scheme = url.find("://");
    const auto colon = url.rfind(':');
    if (scheme == std::string::npos || colon == std::string::npos || colon < scheme + 3)
        return false;
    host = url.substr(scheme + 3, colon - scheme - 3);
    port = std::atoi(url.c_str() + colon + 1);
    return port > 0;
}

} // namespace

int main(int argc, char **argv)
{
    int clients = 8;
    int perClient = 1000;
    std::string mirasim = MIRASIM_PATH;
    // Options are read in pairs: a last option without a value is ignored, and an unknown one is
    // skipped with its value. Counts of zero or without digits become 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--clients"))
            clients = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--requests"))
            perClient = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--mirasim"))
            mirasim = argv[i + 1];
    }

    // A writable array, because mkdtemp replaces the X characters in place.
    char dirTemplate[] = "/tmp/bench_simdrawlist.XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    const std::string hosts = dir + "/hosts.ini";
    const std::string data = dir + "/data";
    const std::string log = dir + "/mirasim.log";
    std::vector<std::string> args = {mirasim,       "--ephemeral", "--data", data,
                                     "--hosts-out", hosts,         "--seed", "1"};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char *> argvOut;
    for (auto &a : args)
        argvOut.push_back(a.data());
    // The argument list has to end with a null pointer.
    argvOut.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened onto the log first and standard error then copied from it, so both
    // reach the log and the report stays readable. In reverse order standard error would go to the
    // bench's own output.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    if (posix_spawn(&pid, mirasim.c_str(), &actions, nullptr, argvOut.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", mirasim.c_str());
        return 1;
    }
    // Each return after a successful spawn goes through here. Waiting for the child before
    // deleting the folder means it no longer writes there, and the error code keeps a failed
    // removal from throwing.
    auto finish = [&](int code) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return code;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // The ports are chosen at run time, so nothing can connect before this file appears.
    while (!std::filesystem::exists(hosts)) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "Mirasim wrote no hosts.ini\n");
            return finish(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string host, adminHost;
    int port = 0, adminPort = 0;
    if (!splitUrl(iniValue(hosts, "VendorNeteaseApi_60001"), host, port) ||
        !splitUrl(iniValue(hosts, "admin"), adminHost, adminPort))
        return finish(1);

    // A NetEase goods id from the catalogue (admin paths begin with the admin token).
    httplib::Client admin(adminHost, adminPort);
    auto goods = admin.Get("/" + iniValue(hosts, "token") + "/admin/goods?platform=1");
    std::string goodsId;
    if (goods && goods->status == 200) {
        // The pattern is 5 characters long, so the number begins at offset 5: a first match of
        // "id":123 gives goods id 123.
        const auto at = goods->body.find("\"id\":");
        if (at != std::string::npos)
            goodsId = std::to_string(std::atoll(goods->body.c_str() + at + 5));
    }
    if (goodsId.empty()) {
        std::fprintf(stderr, "no goods in the catalogue\n");
        return finish(1);
    }
    const std::string path = "/?goodsid=" + goodsId + "&num=30";

    // One list for each client, sized before the threads start: each thread writes to its own
    // without a lock, and no list moves. Only the two counters are shared, hence atomic.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<int> failures{0};
    std::atomic<size_t> bytes{0};
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // The client number is captured by value because the loop goes on changing it; the
        // references hold because the threads are joined below.
        threads.emplace_back([&, c] {
            httplib::Client client(host, port);
            // The connection is reused, so latencies mostly leave out connecting, though a
            // client's first request includes it. Disabling Nagle's algorithm keeps small packets
            // from waiting.
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            auto &mine = latencies[size_t(c)];
            // Keeps reallocation out of the measured run.
            mine.reserve(size_t(perClient));
            for (int i = 0; i < perClient; ++i) {
                const auto t0 = Clock::now();
                auto res = client.Get(path);
                const auto t1 = Clock::now();
                // A status of 200 is not enough; the body must contain the list as well. Failed
                // requests leave no latency, so the percentiles describe successful ones only.
                if (!res || res->status != 200 ||
                    res->body.find("\"Lists\":[") == std::string::npos) {
                    ++failures;
                    continue;
                }
                bytes += res->body.size();
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // Read after the joins, so the slowest client sets the duration.
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    for (auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // Needs the sorted list. With 8000 samples p99 is element 7920; the minimum keeps the index
    // inside the list, and an empty list gives 0.
    auto pct = [&](double p) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(p * double(all.size())))];
    };
    std::printf("draw list (num=30) on 127.0.0.1:%d, goods %s\n", port, goodsId.c_str());
    std::printf("clients %d, requests %zu ok, %d failed, %.2f s\n", clients, all.size(),
                failures.load(), seconds);
    // Only response bodies are counted, without headers, and a KB is 1024 bytes.
    std::printf("throughput %.0f requests/s, %.0f KB/s\n", double(all.size()) / seconds,
                double(bytes.load()) / 1024.0 / seconds);
    std::printf("latency ms: p50 %.3f  p90 %.3f  p99 %.3f  max %.3f\n", pct(0.50), pct(0.90),
                pct(0.99), all.empty() ? 0.0 : all.back());
    // Machine-readable lines for scripts/bench; the goals are drawlist-vs-nginx's.
    std::printf("RESULT drawlist_requests_per_s=%.0f goal=report met=n/a\n",
                double(all.size()) / seconds);
    std::printf("RESULT drawlist_p99_ms=%.3f goal=report met=n/a\n", pct(0.99));
    // One failed request, or no successful one, makes the exit code 1, so a calling script
    // notices.
    return finish(failures.load() == 0 && !all.empty() ? 0 : 1);
}
