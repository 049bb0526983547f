/*
 * Assembles the whole server and runs it until a stop signal. runMirasim opens storage, keys and
 * clock first, then binds the listeners, because world creation and the update folder need base
 * URLs with final port numbers. Handlers are installed on the shared SimContext before serving
 * starts, and a Ticker then advances the world from its own thread. Locals are destroyed in
 * reverse order of declaration, so the ticker ends first, then the listeners, then the context and
 * the world.
 */
#include "app.h"

#include "admin/admin_site.h"
#include "core/context.h"
#include "core/log.h"
#include "platform_sites.h"
#include "signin/push_server.h"
#include "signin/vendor_sites.h"
#include "update/update_publisher.h"
#include "update/update_site.h"
#include "world/accounts.h"
#include "world/world.h"

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <thread>

namespace sim {

namespace {

// Moves the world along in the background, ten times a second.
class Ticker
{
public:
    // The thread starts in the constructor body, after every member is initialised, so it can use
    // mutex_, wake_ and stop_ at once.
    explicit Ticker(World &world) : world_(world)
    {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stop_) {
                // The tick runs unlocked, so the destructor can set stop_ while a tick is still
                // working.
                lock.unlock();
                try {
                    world_.tick();
                } catch (const std::exception &e) {
                    logLine(std::string("world tick failed: ") + e.what());
                }
                lock.lock();
                // The pause counts from the end of a tick: one that takes 30 ms gives a period of
                // about 130 ms. The predicate is tested before sleeping, so a stop set during the
                // tick ends the loop without a wait.
                wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
            }
        });
    }
    ~Ticker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // Waits for a running tick to finish, so world_ is no longer used once the destructor
        // returns.
        thread_.join();
    }

private:
    World &world_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

void printListeners(const ListenerSet &listeners)
{
    logLine("Mirasim listens on:");
    for (const auto &entry : listenerSpecs()) {
        std::string roles;
        // The separator goes in front of every key but the first: keys "a" and "b" give "a, b".
        for (const char *key : entry.roleKeys)
            roles += (roles.empty() ? "" : ", ") + std::string(key);
        if (roles.empty())
            roles = "admin listener (tests and demos)";
        logLine("  " + listeners.baseUrl(entry.id) + "  " + roles);
    }
}

// Needs ctx.secrets set and the listeners bound, since the two base URLs are handed to the new
// world. Used both at first start and by resetWorld.
void createWorld(World &world, SimContext &ctx, uint64_t seed)
{
    logLine("building a new world from seed " + std::to_string(seed) + " ...");
    const auto started = std::chrono::steady_clock::now();
    world.create(seed, *ctx.secrets, ctx.base(Listener::NeteaseWeb),
                 ctx.base(Listener::YygFaceImage));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    logLine("world ready in " + std::to_string(ms) + " ms");
}

} // namespace

int runMirasim(const Options &options)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options.dataDir, ec);
    // Replaces the mode with owner-only access, also on a folder that already existed.
    fs::permissions(options.dataDir, fs::perms::owner_all, fs::perm_options::replace, ec);
    // An absolute path keeps the file names below, and those printed in the log, independent of
    // the working directory.
    const std::string dataDir = fs::absolute(options.dataDir).lexically_normal().string();

    // Comes before SecretBox and the other key loading, which may draw random keys from libsodium.
    initCrypto();
    Store store(dataDir + "/mirasim.db");
    SecretBox secrets(dataDir + "/secret.key");
    const TlsFiles tls = ensureTls(dataDir);
    SimClock clock(SimClock::wallMs(), options.speed);
    UpdatePublisher update(
        dataDir, MinisignKey::loadOrCreate(dataDir + "/update.key", dataDir + "/update.pub"),
        clock);

    ListenerSet listeners(options.ephemeral, tls.serverCert, tls.serverKey);
    std::string error;
    if (!listeners.bindAll(error)) {
        logLine(error + " (is another Mirasim running? --ephemeral picks free ports)");
        return 1;
    }
    PushServer push;
    // Port 0 lets the system pick a free port; bind returns the one in use, and zero or less means
    // failure.
    const int pushPort =
        push.bind(options.ephemeral ? 0 : specOf(Listener::VendorPush8080).defaultPort);
    if (pushPort <= 0) {
        logLine("cannot listen for the push channel on 127.0.0.1:8080");
        return 1;
    }
    // Records the real port, which differs from the default in ephemeral mode.
    listeners.setPort(Listener::VendorPush8080, pushPort);

    World world(store, clock);
    SimContext ctx;
    ctx.options = options;
    ctx.dataDir = dataDir;
    ctx.store = &store;
    ctx.clock = &clock;
    ctx.world = &world;
    ctx.listeners = &listeners;
    ctx.secrets = &secrets;
    ctx.update = &update;
    ctx.tls = tls;
    ctx.adminToken = loadOrCreateAdminToken(dataDir);
    // Captures by reference, so hooks that sites add to ctx.afterReset later are seen too. The
    // wipe and the rebuild share one store lock, so no other holder of that lock meets an empty
    // world in between; the hooks run after it is released.
    ctx.resetWorld = [&] {
        store.locked([&](Db &) {
            store.wipe();
            // A given seed rebuilds the same seed's world, otherwise each reset draws a new one.
            // The shift clears the top bit, so a drawn seed is at most 2^63 - 1 and fits a signed
            // 64-bit integer.
            createWorld(world, ctx, options.seed ? *options.seed : randomU64() >> 1);
        });
        for (const auto &hook : ctx.afterReset)
            hook();
    };

    if (!world.exists()) {
        createWorld(world, ctx, options.seed ? *options.seed : randomU64() >> 1);
    } else if (options.seed && *options.seed != world.seed()) {
        // An existing world wins over --seed; the message appears only when the two seeds differ.
        logLine("the data folder already holds the world of seed " + std::to_string(world.seed()) +
                "; --seed is ignored (POST /admin/reset or a new --data folder starts over)");
    }
    // A failure here is logged and the start goes on, so the other sites still serve.
    const auto published = update.publish(ctx.base(Listener::VendorUpdateHost));
    if (!published.ok)
        logLine("update folder not published: " + published.error);

    installAccountService(ctx);
    installDataServices(ctx);
    installRankingServices(ctx);
    installNoticeService(ctx);
    installVendorWeb(ctx);
    installImageHost(ctx);
    installUpdateSite(ctx);
    installNeteaseSites(ctx);
    installYygSites(ctx);
    installAdminSite(ctx);

    // Whatever ends this function from here on (a failed start included), the listeners
    // stop before the world and the context their handlers use are destroyed.
    struct StopListeners
    {
        PushServer &push;
        ListenerSet &listeners;
        ~StopListeners()
        {
            push.stop();
            listeners.stopAll();
        }
    } stopListeners{push, listeners};
    listeners.startAll();
    push.start();
    // Declared after stopListeners and so destroyed before it: the ticking thread is joined on
    // every return below.
    Ticker ticker(world);

    printListeners(listeners);
    logLine(std::string("demo vendor user: mobile ") + demoMobile + ", password " + demoPassword);
    logLine("CA certificate: " + tls.caCert + "; update key: " + dataDir + "/update.pub");
    logLine("admin calls start with /<token>/admin/; the token is in " + dataDir + "/admin.token");
    logLine("world seed " + std::to_string(world.seed()) + ", speed x" +
            std::to_string(clock.speed()));
    if (!options.hostsOut.empty()) {
        // Wait until every accept loop runs, so a test that sees the file can connect.
        for (const auto &entry : listenerSpecs()) {
            if (entry.scheme == Scheme::Tcp)
                continue;
            // Polls at most 500 times 2 ms, about one second for each listener, then goes on even
            // if it is not running yet.
            for (int i = 0; i < 500 && !listeners.server(entry.id).is_running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!writeHostsFile(options.hostsOut, listeners, tls.caCert, ctx.adminToken)) {
            logLine("cannot write " + options.hostsOut);
            return 1;
        }
        logLine("hosts file written: " + options.hostsOut);
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    int received = 0;
    // sigwait needs both signals blocked in this thread and in those started above; otherwise
    // their default action can end the process before the shutdown below.
    sigwait(&stopSignals, &received);
    logLine(std::string("stopping (") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ")");
    // stopListeners repeats both stops on return, so they must tolerate a second call.
    push.stop();
    listeners.stopAll();
    logLine("listeners closed");
    return 0;
}

} // namespace sim
