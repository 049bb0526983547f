/*
 * Injects the configured faults into the web servers of the simulated platforms. The settings come
 * from the --faults option at first use and can be replaced through the admin route while requests
 * are running. A hook before routing delays, refuses or redirects a request, and a hook after it
 * damages the finished page. Both hooks and the admin route share one process-wide plan, which
 * holds the settings under a mutex and the counts as atomics.
 */
#include "world/platform_faults.h"

#include "core/context.h"
#include "core/crypto.h"
#include "core/http_util.h"
#include "core/log.h"
#include "world/platform_web.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <thread>

namespace sim {

namespace {

// The top 53 bits scaled by 2^-53 give a number from 0 up to but not including 1. With the strict
// comparison a share of 1 therefore strikes every time, and 0.1 about once in ten.
bool chance(double share)
{
    if (share <= 0)
        return false;
    return double(randomU64() >> 11) * (1.0 / 9007199254740992.0) < share;
}

// Takes 0 and 1 themselves as well. QString reads the number in the C locale, so the decimal sign
// is a point whatever the system's language. On failure `out` keeps its value.
bool parseShare(const std::string &value, double &out)
{
    bool ok = false;
    const double share = QString::fromStdString(value).toDouble(&ok);
    if (!ok || share < 0 || share > 1)
        return false;
    out = share;
    return true;
}

void installAdmin(SimContext &ctx)
{
    // installFaults may run several times, but the admin routes must be registered once; they stay
    // bound to the context of the first call.
    static std::once_flag once;
    std::call_once(once, [&ctx] {
        httplib::Server &admin = ctx.listeners->server(Listener::Admin);
        // Shared by both routes, so a POST answers with the settings now in force, in the same
        // form as a GET.
        auto show = [&ctx](httplib::Response &res) {
            FaultPlan &plan = platformFaults(ctx);
            const FaultCounts n = plan.counts();
            const QJsonObject injected{{"latency", double(n.latency)},
                                       {"drop", double(n.drop)},
                                       {"error", double(n.error)},
                                       {"login", double(n.login)},
                                       {"truncate", double(n.truncate)}};
            replyJson(res, QJsonObject{{"status", 0},
                                       {"faults", qs(plan.settings().text())},
                                       {"injected", injected}});
        };
        admin.Get(ctx.adminRoute("/admin/faults"),
                  [show](const httplib::Request &, httplib::Response &res) { show(res); });
        admin.Post(ctx.adminRoute("/admin/faults"), [&ctx, show](const httplib::Request &req,
                                                                 httplib::Response &res) {
            FaultSettings settings;
            std::string error;
            // The plan is touched only after the whole text has parsed; a bad one gets a 400 and
            // the old faults go on. An empty value counts as "off".
            if (!FaultSettings::parse(requestFields(req).value("faults"), settings, error)) {
                replyJson(res, QJsonObject{{"status", 1}, {"info", qs(error)}}, 400);
                return;
            }
            platformFaults(ctx).set(settings);
            logLine("faults: " + settings.text());
            show(res);
        });
    });
}

} // namespace

bool FaultSettings::parse(const std::string &text, FaultSettings &out, std::string &error)
{
    // Collected in a local and copied out at the end, so one bad item leaves `out` as it was.
    // Faults not named stay at 0, and a key given twice takes its last value.
    FaultSettings s;
    if (text.empty() || text == "off") {
        out = s;
        return true;
    }
    size_t start = 0;
    // "<=" lets a trailing comma be seen: after "drop=0.1," start equals the size, the item is
    // empty and is rejected as an unknown key. Without the comma, start ends one past the size and
    // the loop stops.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t eq = item.find('=');
        // Without "=" eq is npos, so the whole item becomes the key and the value stays empty.
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        bool ok;
        if (key == "latency") {
            long long ms = 0;
            // The limit of one minute also keeps the value within an int for the cast below.
            ok = parseInt(value, ms, 0, 60000);
            s.latencyMs = int(ms);
        } else if (key == "drop") {
            ok = parseShare(value, s.drop);
        } else if (key == "error") {
            ok = parseShare(value, s.error);
        } else if (key == "login") {
            ok = parseShare(value, s.login);
        } else if (key == "truncate") {
            ok = parseShare(value, s.truncate);
        } else {
            ok = false;
        }
        if (!ok) {
            error = "bad fault \"" + item +
                    "\" (latency=MS, drop|error|login|truncate=SHARE from 0 to 1, or off)";
            return false;
        }
        start = end + 1;
    }
    out = s;
    return true;
}

// Writes the five values in the form that parse() reads, so the text can be fed back. %g keeps six
// significant digits: 0.1234567 comes out as 0.123457.
std::string FaultSettings::text() const
{
    if (!any())
        return "off";
    char text[160];
    std::snprintf(text, sizeof text, "latency=%d,drop=%g,error=%g,login=%g,truncate=%g", latencyMs,
                  drop, error, login, truncate);
    return text;
}

// Returns a copy made under the lock, so a request works with one whole set of values even while
// set() replaces them.
FaultSettings FaultPlan::settings()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void FaultPlan::set(const FaultSettings &settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

// Each counter is read on its own without the mutex; under load the five numbers need not belong
// to the same instant.
FaultCounts FaultPlan::counts() const
{
    FaultCounts n;
    n.latency = counts_[Latency].load(std::memory_order_relaxed);
    n.drop = counts_[Drop].load(std::memory_order_relaxed);
    n.error = counts_[Error].load(std::memory_order_relaxed);
    n.login = counts_[Login].load(std::memory_order_relaxed);
    n.truncate = counts_[Truncate].load(std::memory_order_relaxed);
    return n;
}

// The plan is static, so the hooks can hold a reference to it for the life of the process. Only
// the context of the first call supplies settings; later calls get the same plan whatever context
// they pass.
FaultPlan &platformFaults(SimContext &ctx)
{
    static FaultPlan plan;
    static std::once_flag once;
    std::call_once(once, [&ctx] {
        FaultSettings settings;
        std::string error;
        // A bad option is logged and not fatal: parse() leaves the settings at their defaults,
        // which means no faults.
        if (!FaultSettings::parse(ctx.options.faults, settings, error))
            logLine("--faults ignored: " + error);
        plan.set(settings);
        if (settings.any())
            logLine("faults on the platform sites: " + settings.text());
    });
    return plan;
}

void installFaults(SimContext &ctx, const std::vector<Listener> &listeners,
                   const std::vector<std::string> &purchasePaths, const std::string &loginUrl)
{
    FaultPlan &plan = platformFaults(ctx);
    installAdmin(ctx);
    for (Listener id : listeners) {
        httplib::Server &server = ctx.listeners->server(id);
        // The paths and the URL are copied into the hook because it runs long after the caller's
        // arguments are gone.
        server.set_pre_routing_handler([&plan, purchasePaths, loginUrl](const httplib::Request &req,
                                                                        httplib::Response &res) {
            const FaultSettings s = plan.settings();
            if (!s.any())
                return httplib::Server::HandlerResponse::Unhandled;
            if (s.latencyMs > 0) {
                // The delay comes first, so 503 answers and redirects are late too. It holds the
                // server's worker thread for that time.
                std::this_thread::sleep_for(std::chrono::milliseconds(s.latencyMs));
                plan.count(FaultPlan::Latency);
            }
            if (chance(s.error)) {
                plan.count(FaultPlan::Error);
                res.status = 503;
                res.set_content("<html><body><h1>503 Service Temporarily Unavailable</h1></body>"
                                "</html>",
                                "text/html; charset=utf-8");
                // Handled ends the request here; the page's own handler does not run, so an
                // injected error or redirect changes nothing in the world.
                return httplib::Server::HandlerResponse::Handled;
            }
            for (const std::string &path : purchasePaths)
                if (req.path == path && chance(s.login)) {
                    plan.count(FaultPlan::Login);
                    redirectTo(res, loginUrl);
                    return httplib::Server::HandlerResponse::Handled;
                }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // After the page is made: cut it short, or send its headers and hang up.
        server.set_post_routing_handler([&plan](const httplib::Request &, httplib::Response &res) {
            const FaultSettings s = plan.settings();
            // A reply without a stored body, such as one streamed by a provider, passes unchanged.
            if (!s.any() || res.body.empty())
                return;
            // Headers are a multimap in httplib and set_header adds an entry, so the old length
            // has to go first or the reply would carry two.
            auto setLength = [&res](size_t length) {
                res.headers.erase("Content-Length");
                res.set_header("Content-Length", std::to_string(length));
            };
            // A reply suffers one of the two at most, and drop is tried first: with both shares at
            // 0.5, truncate strikes about a quarter of the replies.
            if (chance(s.drop)) {
                plan.count(FaultPlan::Drop);
                // The headers go out with the page's length, then a part of the body;
                // the provider then fails, which makes the server hang up.
                const std::string body = std::move(res.body);
                const std::string type = res.get_header_value("Content-Type");
                res.body.clear();
                res.set_content_provider(body.size(), type,
                                         [body](size_t, size_t, httplib::DataSink &sink) {
                                             // Of a 900-byte page 300 bytes are sent while the
                                             // header still promises 900, so the client sees a
                                             // broken connection.
                                             sink.write(body.data(), body.size() / 3);
                                             return false;
                                         });
                setLength(body.size());
            } else if (chance(s.truncate)) {
                plan.count(FaultPlan::Truncate);
                // Here the length is corrected to match: 1000 bytes become a complete 500-byte
                // reply. The client sees no transport error, only content that stops halfway.
                res.body.resize(res.body.size() / 2);
                setLength(res.body.size());
            }
        });
    }
}

} // namespace sim
