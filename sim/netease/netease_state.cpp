#include "netease/netease_state.h"

#include "core/context.h"
#include "core/crypto.h"
#include "core/http_util.h"
#include "core/rng.h"
#include "world/platform_pictures.h"
#include "world/platform_web.h"

namespace sim {

namespace {
constexpr int64_t sessionIdleMs = 12LL * 3600 * 1000;
constexpr int64_t challengeLifetimeMs = 5 * 60 * 1000;
constexpr size_t maxChallenges = 5000;
} // namespace

NeteaseState::NeteaseState(SimContext &context) : ctx(context), sessions(sessionIdleMs) {}

std::optional<NeteaseUser> NeteaseState::sessionUser(const httplib::Request &req)
{
    const auto session = sessions.find(NetEase, cookieValue(req, neteaseSessionCookie));
    if (!session)
        return std::nullopt;
    const auto account = accountByUid(*ctx.store, NetEase, session->uid);
    if (!account)
        return std::nullopt;
    return NeteaseUser{*session, *account};
}

std::optional<NeteaseUser> NeteaseState::pageUser(const httplib::Request &req)
{
    auto user = sessionUser(req);
    if (!user || user->session.challengePending)
        return std::nullopt;
    return user;
}

std::optional<NeteaseUser> NeteaseState::apiUser(const httplib::Request &req,
                                                 const FormFields &fields)
{
    auto user = pageUser(req);
    if (!user || fields.value("token") != user->session.token)
        return std::nullopt;
    return user;
}

std::string NeteaseState::loginPageUrl(const httplib::Request &req) const
{
    const std::string back = requestRoot(req, ctx.base(Listener::NeteaseWeb)) + "/";
    return ctx.base(Listener::NeteasePassport) + "/webzj/login.html?product=mail163&url=" +
           ss(QString::fromUtf8(QByteArray::fromStdString(back).toPercentEncoding()));
}

std::string NeteaseState::newChallenge(const std::string &sid)
{
    Rng rng(randomU64());
    const std::string alphabet = codeAlphabet();
    std::string code;
    for (int i = 0; i < 5; ++i)
        code += alphabet[rng.below(alphabet.size())];
    const std::string id = randomHex(16);
    const int64_t now = SimClock::wallMs();
    std::lock_guard<std::mutex> lock(challengeMutex_);
    for (auto it = challenges_.begin(); it != challenges_.end();) {
        if (now - it->second.createdMs > challengeLifetimeMs || challenges_.size() > maxChallenges)
            it = challenges_.erase(it);
        else
            ++it;
    }
    challenges_[id] = NeteaseChallenge{code, sid, now};
    return id;
}

std::optional<NeteaseChallenge> NeteaseState::challenge(const std::string &id)
{
    std::lock_guard<std::mutex> lock(challengeMutex_);
    auto it = challenges_.find(id);
    if (it == challenges_.end() || SimClock::wallMs() - it->second.createdMs > challengeLifetimeMs)
        return std::nullopt;
    return it->second;
}

std::optional<NeteaseChallenge> NeteaseState::takeChallenge(const std::string &id)
{
    std::lock_guard<std::mutex> lock(challengeMutex_);
    auto it = challenges_.find(id);
    if (it == challenges_.end())
        return std::nullopt;
    NeteaseChallenge c = it->second;
    challenges_.erase(it);
    if (SimClock::wallMs() - c.createdMs > challengeLifetimeMs)
        return std::nullopt;
    return c;
}

void NeteaseState::clear()
{
    sessions.clear();
    {
        std::lock_guard<std::mutex> lock(mutex);
        carts.clear();
        orders.clear();
        pendingOrder.clear();
    }
    std::lock_guard<std::mutex> lock(challengeMutex_);
    challenges_.clear();
}

NeteaseOrder *NeteaseState::orderByCashierId(const std::string &orderId)
{
    for (auto &entry : orders)
        if (entry.second.orderId == orderId)
            return &entry.second;
    return nullptr;
}

} // namespace sim
