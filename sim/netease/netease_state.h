#pragma once

#include "world/platform_ops.h"
#include "world/platform_sessions.h"

#include <httplib.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SimContext;
class FormFields;

// Cookie names of a NetEase session. The token cookie's name only has to begin with
// "OTOKEN"; its value is what the site's JSON calls expect as `token`.
constexpr const char *neteaseSessionCookie = "NTES_SESS";
constexpr const char *neteaseTokenCookie = "OTOKEN_DUOBAO";
constexpr const char *neteaseCashierCookie = "CASHIER_TOKEN";

// Every red packet is worth this much, on orders of at least as much.
constexpr int neteaseRedPacketYuan = 5;

struct NeteaseCartEntry
{
    std::string id;
    int64_t gid = 0;
    int num = 0;
    int64_t period = 0;
};

// An order from the cart's submit to the cashier's payment.
struct NeteaseOrder
{
    enum State
    {
        Submitted,
        AtCashier,
        Paid,
        Failed
    };
    std::string cpOrderId; // the shop's order ("/newpay/")
    std::string orderId;   // the cashier's order
    std::string payToken;
    std::string cashierToken;
    int64_t uid = 0;
    int64_t gid = 0;
    std::string gname;
    int num = 0;
    int unit = 1;
    int redPacketYuan = 0; // the red packet chosen at confirmation
    int64_t period = 0;
    int64_t createMs = 0;
    State state = Submitted;
    std::string failure;
    int bought = 0;
    int64_t boughtPeriod = 0;
    int firstPos = 0;
};

struct NeteaseChallenge
{
    std::string code;
    std::string sid; // session that asked, if any
    int64_t createdMs = 0;
};

// A request's signed-in account.
struct NeteaseUser
{
    PlatformSession session;
    PlatformAccount account;
};

// Everything the NetEase sites keep between requests: sessions, picture codes, carts and
// orders (in memory, like a site's session cache).
class NeteaseState
{
public:
    explicit NeteaseState(SimContext &ctx);

    SimContext &ctx;
    PlatformSessions sessions;

    // The session of the NTES_SESS cookie, also while a challenge is pending.
    std::optional<NeteaseUser> sessionUser(const httplib::Request &req);
    // A fully signed-in account (challenge answered).
    std::optional<NeteaseUser> pageUser(const httplib::Request &req);
    // pageUser whose `token` field matches the session token, for the JSON calls.
    std::optional<NeteaseUser> apiUser(const httplib::Request &req, const FormFields &fields);

    // The passport's sign-in page, where pages send a visitor without a session.
    std::string loginPageUrl(const httplib::Request &req) const;

    std::string newChallenge(const std::string &sid);
    std::optional<NeteaseChallenge> challenge(const std::string &id);
    std::optional<NeteaseChallenge> takeChallenge(const std::string &id);

    std::mutex mutex;                                       // guards carts and orders
    std::map<int64_t, std::vector<NeteaseCartEntry>> carts; // uid -> entries, newest first
    std::map<std::string, NeteaseOrder> orders;             // by cpOrderId
    std::map<int64_t, std::string> pendingOrder;            // uid -> cpOrderId after submit
    int64_t nextCartId = 7000001;

    NeteaseOrder *orderByCashierId(const std::string &orderId);

    // After an admin reset: sessions, carts, orders and picture codes (asked or answered).
    void clear();

private:
    std::mutex challengeMutex_;
    std::map<std::string, NeteaseChallenge> challenges_;
};

} // namespace sim
