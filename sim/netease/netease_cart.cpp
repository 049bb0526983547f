// NetEase purchase chain: cart, anti-addiction check, submit, order confirmation, cashier
// and result page. Each step checks the session (and the token of the JSON calls); only
// the cashier's confirmation buys shares and takes the balance.
#include "core/context.h"
#include "core/crypto.h"
#include "core/http_util.h"
#include "core/log.h"
#include "netease/netease_pages.h"
#include "netease/netease_state.h"
#include "world/platform_web.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace sim {

void installNeteaseCart(NeteaseState &state);

namespace {

// Applied after the newest entry is put in front, so adding a 51st goods drops the entry that was
// changed by cartIndex longest ago.
constexpr int maxCartEntries = 50;
// Upper bound of one entry's count, on adding and on updating. Costs are computed as num * unit in
// int, so this limit also bounds those products: with a unit of 10 the dearest entry costs
// 1,000,000 yuan. Raising it means checking the int arithmetic in cartIndex, orderInfo and the
// cashier.
constexpr int maxShares = 100000;
constexpr int64_t orderLifetimeMs = 24LL * 3600 * 1000;

// Refusals travel in the JSON body as a negative code with a message for the user; code 0 means
// success. The handlers below give each kind of refusal its own number, so a client can tell them
// apart without reading the text.
QJsonObject failure(int code, const QString &msg)
{
    return {{"code", code}, {"msg", msg}};
}

// Shared by the JSON handlers. Handlers that answer with a page send the visitor to the login page
// instead, since a script cannot usefully follow such a redirect.
QJsonObject notSignedIn()
{
    return failure(-100, QStringLiteral("登录已过期，请重新登录"));
}

// Builds the number as text, digit by digit, so leading zeros survive and the length is exactly n.
// It fills the tail of order numbers, where the clock alone could repeat within one millisecond or
// second.
std::string digits(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += char('0' + randomU64() % 10);
    return out;
}

// Describes an entry with live data: info.period and remainTimes come from the period running now,
// not from the period stored in the entry. With a total of 100 and 40 sold, remainTimes is 60.
// Goods that cannot be found give an empty name, price 0 and unit 1, and a missing current period
// gives 0 for both values, so old entries still list.
QJsonObject entryJson(SimContext &ctx, const NeteaseCartEntry &e)
{
    const auto goods = ctx.world->goods(e.gid);
    const auto current = ctx.world->currentPeriod(e.gid);
    return QJsonObject{
        {"id", qs(e.id)},
        {"num", e.num},
        {"info", QJsonObject{{"gid", double(e.gid)},
                             {"gname", goods ? qs(goods->name) : QString()},
                             {"period", current ? double(current->period) : 0.0},
                             {"price", goods ? goods->price : 0},
                             {"buyUnit", goods ? goods->unit : 1},
                             {"remainTimes", current ? current->total - current->sold : 0}}},
    };
}

// Step 1: a goods goes into the cart (or its entry changes) and the cart page shows.
void cartIndex(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    const auto user = state.pageUser(req);
    if (!user) {
        redirectTo(res, state.loginPageUrl(req));
        return;
    }
    const FormFields f = requestFields(req);
    std::string notice;
    // Without a gid the request changes nothing and just shows the cart.
    if (f.has("gid")) {
        long long gid = 0, num = 1;
        // An id that does not parse within the range never reaches the world lookup; it ends as
        // "no goods", the same as an unknown id.
        const auto goods =
            parseInt(f.value("gid"), gid, 1, 1LL << 40) ? ctx.world->goods(gid) : std::nullopt;
        // The world is asked by id alone, so goods of another platform can be found here and are
        // turned away with the same notice as missing ones.
        if (!goods || goods->platform != NetEase) {
            notice = "商品不存在或已下架";
        } else {
            // A missing count means 1 and so does a malformed or out-of-range one, because this
            // step always ends in a page. cartUpdate refuses such a count instead.
            if (!parseInt(f.value("num", "1"), num, 1, maxShares))
                num = 1;
            long long period = 0;
            parseInt(f.value("period"), period, 0, 1LL << 40);
            // Held to the end of this block, so finding, removing and reinserting the entry is one
            // step for other requests that use the same cart.
            std::lock_guard<std::mutex> lock(state.mutex);
            auto &cart = state.carts[user->account.uid];
            NeteaseCartEntry entry;
            // A goods has at most one entry in a cart. The old entry is taken out but its id is
            // kept, so ids already shown to the client stay valid. The break is needed because
            // erase invalidates the iterator.
            for (auto it = cart.begin(); it != cart.end(); ++it)
                if (it->gid == gid) {
                    entry = *it;
                    cart.erase(it);
                    break;
                }
            if (entry.id.empty())
                entry.id = std::to_string(state.nextCartId++);
            entry.gid = gid;
            // The new count replaces the old one and is not added to it: an entry of 3 that is
            // added again with 5 becomes 5.
            entry.num = int(num);
            entry.period = period;
            cart.insert(cart.begin(), entry); // the newest entry leads the list
            if (cart.size() > size_t(maxCartEntries))
                cart.resize(maxCartEntries);
        }
    }
    std::vector<NeteaseCartEntry> cart;
    {
        // The cart is copied under the lock, and the goods lookups and the HTML below work on the
        // copy, so other requests need not wait for them.
        std::lock_guard<std::mutex> lock(state.mutex);
        cart = state.carts[user->account.uid];
    }
    std::string rows;
    int sum = 0;
    for (const NeteaseCartEntry &e : cart) {
        const auto goods = ctx.world->goods(e.gid);
        const int unit = goods ? goods->unit : 1;
        // Money is counted in whole yuan: 3 shares at a unit of 10 add 30 to the sum.
        sum += e.num * unit;
        rows += "<tr data-id=\"" + e.id + "\"><td><a href=\"/detail/" + std::to_string(e.gid) +
                ".html\">" + htmlEscape(goods ? goods->name : std::string()) + "</a></td><td>" +
                std::to_string(unit) + "元</td><td><input class=\"w-num\" value=\"" +
                std::to_string(e.num) + "\"></td><td>" + std::to_string(e.num * unit) +
                "元</td></tr>";
    }
    NeteasePage page;
    page.title = "我的清单 - 网易一元夺宝";
    page.bodyClass = "p-cart";
    // The notice goes in unescaped, which holds as long as it is one of the fixed texts set above.
    // Request data put into it would need htmlEscape.
    page.content = "<div class=\"m-cart\">" +
                   (notice.empty() ? std::string() : "<p class=\"w-notice\">" + notice + "</p>") +
                   "<table><tr><th>商品</th><th>单价</th><th>参与人次</th><th>小计</th></tr>" +
                   rows + "</table><p style=\"text-align:right;padding:16px\">共 " +
                   std::to_string(cart.size()) + " 件商品，合计：<b>" + std::to_string(sum) +
                   "</b> 元 <a class=\"m-detail-main-btn\" href=\"javascript:;\" "
                   "id=\"submitCart\">提交清单</a></p></div>";
    replyHtml(res, renderNeteasePage(ctx, page));
}

// Returns the cart as JSON in the order of the cart page, newest first, without changing any
// entry.
void cartGet(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const auto user = state.apiUser(req, requestFields(req));
    if (!user) {
        replyJson(res, notSignedIn());
        return;
    }
    std::vector<NeteaseCartEntry> cart;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Indexing creates an empty cart for a user who has none yet, so even this read may modify
        // the map and needs the lock. Such a user gets code 0 with an empty list.
        cart = state.carts[user->account.uid];
    }
    QJsonArray list;
    for (const NeteaseCartEntry &e : cart)
        list.append(entryJson(state.ctx, e));
    replyJson(res, QJsonObject{{"code", 0}, {"result", list}});
}

// Order items written by hand rather than by a JSON writer arrive with the quotes misplaced,
// [{"dictId:"123,"amount:"1}]; the platform checks them like the JSON form.
bool isHandBuiltOrderItems(const std::string &text)
{
    // Exactly one item is accepted, written without spaces. Two items in the brackets, or a blank
    // after the comma, fail the match.
    static const QRegularExpression handBuilt(
        QStringLiteral("^\\[\\{\"dictId:\"\\d+,\"amount:\"\\d+\\}\\]$"));
    return handBuilt.match(QString::fromStdString(text)).hasMatch();
}

// Looks at the shape of orderItems, not at the goods or counts inside, and then reports a pass.
// Nothing is stored, so cartSubmit does not depend on this call having been made.
void antiAddiction(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const FormFields f = requestFields(req);
    if (!state.apiUser(req, f)) {
        replyJson(res, notSignedIn());
        return;
    }
    const std::string orderItems = f.value("orderItems");
    const QJsonDocument items = QJsonDocument::fromJson(QByteArray::fromStdString(orderItems));
    // Broken JSON yields a null document, for which isArray() is false, and the text then gets its
    // second chance with the hand-built form. A JSON object is refused, while an empty array
    // passes.
    if (!items.isArray() && !isHandBuiltOrderItems(orderItems)) {
        replyJson(res, failure(-1, QStringLiteral("参数错误")));
        return;
    }
    replyJson(
        res, QJsonObject{{"code", 0}, {"result", QJsonObject{{"pass", true}, {"tip", QString()}}}});
}

// Sets the count of one entry in the caller's own cart. An id from another user's cart is simply
// not found and gives -2. A count of 0 is refused with -1 and does not remove the entry.
void cartUpdate(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const FormFields f = requestFields(req);
    const auto user = state.apiUser(req, f);
    if (!user) {
        replyJson(res, notSignedIn());
        return;
    }
    long long num = 0;
    if (!parseInt(f.value("num"), num, 1, maxShares)) {
        replyJson(res, failure(-1, QStringLiteral("参与人次不正确")));
        return;
    }
    // Stays locked while entryJson asks the world about the goods. The mutex is not recursive, so
    // nothing called from here may lock it again.
    std::lock_guard<std::mutex> lock(state.mutex);
    for (NeteaseCartEntry &e : state.carts[user->account.uid])
        if (e.id == f.value("id")) {
            e.num = int(num);
            replyJson(res, QJsonObject{{"code", 0}, {"result", entryJson(state.ctx, e)}});
            return;
        }
    replyJson(res, failure(-2, QStringLiteral("清单中没有这件商品")));
}

// Turns one cart entry into an order. Search, creation and removal from the cart share one lock,
// so when the same entry is submitted twice, the second request finds nothing and gets -2 instead
// of a second order.
void cartSubmit(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    const FormFields f = requestFields(req);
    const auto user = state.apiUser(req, f);
    if (!user) {
        replyJson(res, notSignedIn());
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    // Orders live a day; older ones (and their result pages) are gone.
    for (auto it = state.orders.begin(); it != state.orders.end();)
        it = SimClock::wallMs() - it->second.createMs > orderLifetimeMs ? state.orders.erase(it)
                                                                        : std::next(it);
    auto &cart = state.carts[user->account.uid];
    for (auto it = cart.begin(); it != cart.end(); ++it) {
        if (it->id != f.value("id"))
            continue;
        const auto goods = ctx.world->goods(it->gid);
        NeteaseOrder order;
        // The shop's own order number and the key in state.orders. At wallMs 1460000000000 it is
        // DB1460000000000 followed by six random digits.
        order.cpOrderId = "DB" + std::to_string(SimClock::wallMs()) + digits(6);
        order.uid = user->account.uid;
        order.gid = it->gid;
        // Name and unit are copied into the order, so the amount shown at confirmation, at the
        // cashier and in the final check is computed from the same figures even if the goods
        // changes meanwhile.
        order.gname = goods ? goods->name : std::string();
        order.unit = goods ? goods->unit : 1;
        order.num = it->num;
        order.period = it->period;
        order.createMs = SimClock::wallMs();
        state.orders[order.cpOrderId] = order;
        // A user has one pending order, and a new submit takes the place of the previous one. The
        // earlier order stays in state.orders, and if it had already reached the cashier its pay
        // token still leads there.
        state.pendingOrder[order.uid] = order.cpOrderId;
        // The iterator is invalid after this, so the loop must be left, as the return below does.
        cart.erase(it);
        replyJson(res, QJsonObject{{"code", 0},
                                   {"result", QJsonObject{{"orderId", qs(order.cpOrderId)}}}});
        return;
    }
    replyJson(res, failure(-2, QStringLiteral("清单中没有这件商品")));
}

// The caller must hold state.mutex for as long as it uses the result, since the pointer leads into
// state.orders and cartSubmit erases expired orders from it. The second lookup can miss for that
// same reason: expiry leaves the pendingOrder entry behind.
NeteaseOrder *pendingOrderOf(NeteaseState &state, int64_t uid)
{
    auto it = state.pendingOrder.find(uid);
    if (it == state.pendingOrder.end())
        return nullptr;
    auto order = state.orders.find(it->second);
    return order == state.orders.end() ? nullptr : &order->second;
}

void orderInfo(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const auto user = state.pageUser(req);
    if (!user) {
        redirectTo(res, state.loginPageUrl(req));
        return;
    }
    std::string content;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const NeteaseOrder *order = pendingOrderOf(state, user->account.uid);
        // An order that has moved on to the cashier, was paid or failed counts as nothing to pay
        // here, so going back to this page cannot confirm it again.
        if (!order || order->state != NeteaseOrder::Submitted)
            content = "<div class=\"m-pay\"><h2>没有待支付的订单</h2><p><a href=\"/\">返回首页</a>"
                      "</p></div>";
        else
            content = "<div class=\"m-pay\"><h2>确认订单</h2><p>订单号：" + order->cpOrderId +
                      "</p><p>" + htmlEscape(order->gname) + " × " + std::to_string(order->num) +
                      "人次</p><p>应付：<span class=\"w-amount\">" +
                      std::to_string(order->num * order->unit) + "</span> 元</p><p>可用余额：" +
                      std::to_string(user->account.balanceCents / 100) + " 元</p></div>";
    }
    NeteasePage page;
    page.title = "确认订单 - 网易一元夺宝";
    page.bodyClass = "p-order";
    page.content = content;
    replyHtml(res, renderNeteasePage(state.ctx, page));
}

// Moves the pending order from Submitted to AtCashier, fixing the red packet and issuing the
// cashier's numbers. No money is taken yet. Each refusal returns before the order is touched, so
// the user can correct the choice and confirm the same order again.
void orderConfirm(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    const FormFields f = requestFields(req);
    const auto user = state.apiUser(req, f);
    if (!user) {
        replyJson(res, notSignedIn());
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    NeteaseOrder *order = pendingOrderOf(state, user->account.uid);
    if (!order || order->state != NeteaseOrder::Submitted) {
        replyJson(res, failure(-3, QStringLiteral("订单不存在或已失效")));
        return;
    }
    // An empty bonusid pays without a red packet; otherwise it names one of the account's.
    const std::string bonus = f.value("bonusid");
    const int cost = order->num * order->unit;
    int redPacket = 0;
    if (!bonus.empty()) {
        const std::string prefix = std::to_string(user->account.uid) + "-";
        long long index = 0;
        // A red packet is named by uid and index: user 77 with 3 packets may send 77-1 to 77-3.
        // The prefix test must come first, because substr throws when the text is shorter than the
        // prefix. Requiring the cost to reach the packet's value keeps the remaining amount from
        // going below zero.
        if (bonus.compare(0, prefix.size(), prefix) != 0 ||
            !parseInt(bonus.substr(prefix.size()), index, 1, user->account.redPackets) ||
            cost < neteaseRedPacketYuan) {
            replyJson(res, failure(-9, QStringLiteral("红包不可用")));
            return;
        }
        redPacket = neteaseRedPacketYuan;
    }
    // Yuan are turned into cents in 64 bits, so the multiplication cannot overflow int: 30 yuan
    // need 3000 cents. The balance can still change before payment, and payAndBuy reports a
    // shortage on its own.
    if (user->account.balanceCents < int64_t(cost - redPacket) * 100) {
        replyJson(res, failure(-4, QStringLiteral("余额不足，请先充值")));
        return;
    }
    order->redPacketYuan = redPacket;
    // From here on a repeated confirm gets -3, so the numbers and tokens below are issued once per
    // order.
    order->state = NeteaseOrder::AtCashier;
    // The cashier uses its own order number next to cpOrderId. The pay token travels in the URL
    // and finds the order; the cashier token is handed out as a cookie by cashierPage and must
    // come back with the payment.
    order->orderId = std::to_string(SimClock::wallMs() / 1000) + digits(8);
    order->payToken = randomHex(16);
    order->cashierToken = randomHex(16);
    const std::string url =
        ctx.base(Listener::NeteaseWeb) + "/cashier/pay.do?payToken=" + order->payToken;
    replyJson(res, QJsonObject{{"code", 0},
                               {"result",
                                QJsonObject{{"url", qs(url)}, {"orderId", qs(order->cpOrderId)}}}});
}

// The cashier's entrance: the pay token names the order; on to its page.
void cashierEntrance(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const auto user = state.pageUser(req);
    if (!user) {
        redirectTo(res, state.loginPageUrl(req));
        return;
    }
    const std::string token = requestFields(req).value("payToken");
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const auto &entry : state.orders) {
        const NeteaseOrder &o = entry.second;
        // Orders that have not been confirmed carry no pay token yet, so an empty token from the
        // request must not be compared with them. The order's state is left for cashierPage to
        // check.
        if (!token.empty() && o.payToken == token && o.uid == user->account.uid) {
            redirectTo(res, requestRoot(req, state.ctx.base(Listener::NeteaseWeb)) +
                                "/cashier/order/info.do?orderId=" + o.orderId);
            return;
        }
    }
    redirectTo(res, requestRoot(req, state.ctx.base(Listener::NeteaseWeb)) + "/");
}

void cashierPage(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const auto user = state.pageUser(req);
    if (!user) {
        redirectTo(res, state.loginPageUrl(req));
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    NeteaseOrder *order = state.orderByCashierId(requestFields(req).value("orderId"));
    // Unknown, foreign and already handled orders get the same 404 page, so the answer does not
    // tell whether another user's order exists.
    if (!order || order->uid != user->account.uid || order->state != NeteaseOrder::AtCashier) {
        NeteasePage page;
        page.title = "收银台 - 网易支付";
        page.content = "<div class=\"m-pay\"><h2>订单不存在或已支付</h2></div>";
        replyHtml(res, renderNeteasePage(state.ctx, page), 404);
        return;
    }
    // cashierConfirm computes the amount with the same formula and compares it as text, so the two
    // must change together.
    const int coins = order->num * order->unit - order->redPacketYuan;
    setCookie(res, neteaseCashierCookie, order->cashierToken);
    NeteasePage page;
    page.title = "收银台 - 网易支付";
    page.bodyClass = "p-cashier";
    page.content = "<div class=\"m-pay\"><h2>网易支付收银台</h2><p>订单号：" + order->orderId +
                   "</p><p>商品：" + htmlEscape(order->gname) + " × " + std::to_string(order->num) +
                   "人次</p><p>需支付：<span class=\"w-amount\">" + std::to_string(coins) +
                   "</span> 元（夺宝币）</p><p>账户余额：" +
                   std::to_string(user->account.balanceCents / 100) +
                   " 元</p><a class=\"m-detail-main-btn\" href=\"javascript:;\" id=\"payBtn\">"
                   "确认支付</a></div>";
    // The inserted strings are made of digits, hex and the DB prefix, so none can end a quoted
    // script string. The goods name stays out of this object and would need script escaping if
    // added. The cashier token is left out too; it reaches the browser as the cookie.
    page.pageScript = "var cashierData = {\n    payType: 'COIN',\n    orderId : '" +
                      order->orderId + "',\n    cpOrderId : '" + order->cpOrderId +
                      "',\n    cpid: 'duobao163',\n    coin : " + std::to_string(coins) +
                      ",\n    money : 0,\n    payToken : '" + order->payToken +
                      "',\n    appType : 'WEB',\n    bankId : 'COIN',\n    createTime : " +
                      std::to_string(order->createMs) + ",\n    ver : 1\n};";
    replyHtml(res, renderNeteasePage(state.ctx, page));
}

// Checks run from identity to amount before anything is bought. The lock is held through the
// purchase, so of two simultaneous confirmations one buys and the other then sees a changed state
// and gets -6.
void cashierConfirm(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    const FormFields f = requestFields(req);
    const auto user = state.pageUser(req);
    if (!user) {
        replyJson(res, notSignedIn());
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    NeteaseOrder *order = state.orderByCashierId(f.value("orderid"));
    const std::string token = f.value("token");
    // The token must agree in three places: the form field, the cookie and the order. The number
    // pair must belong to one order as well. A failure here leaves the order as it was, so a
    // correct request can still pay.
    if (!order || order->uid != user->account.uid || order->cpOrderId != f.value("cporderid") ||
        token.empty() || token != order->cashierToken ||
        cookieValue(req, neteaseCashierCookie) != token) {
        replyJson(res, failure(-5, QStringLiteral("支付信息已失效，请重新下单")));
        return;
    }
    if (order->state != NeteaseOrder::AtCashier) {
        replyJson(res, failure(-6, QStringLiteral("订单已处理")));
        return;
    }
    // Compared as text, so 30 matches but 030 or 30.0 does not. A wrong amount ends the order for
    // good: a later attempt gets -6 and the user has to submit a new one.
    if (f.value("coin") != std::to_string(order->num * order->unit - order->redPacketYuan)) {
        order->state = NeteaseOrder::Failed;
        order->failure = "支付金额不符";
        replyJson(res, failure(-7, QStringLiteral("支付金额不符")));
        return;
    }
    const PaidPurchase paid = payAndBuy(*ctx.store, *ctx.world, user->account.row, order->gid,
                                        order->num, PayFrom::Balance, order->redPacketYuan);
    if (!paid.ok) {
        order->state = NeteaseOrder::Failed;
        // The reason is kept in the order because orderResult shows it later. Whatever is not a
        // lack of money is reported as sold out.
        order->failure =
            paid.failure == PaidPurchase::NotEnoughMoney ? "余额不足" : "本期商品已售罄";
        replyJson(res, failure(-8, qs(order->failure)));
        return;
    }
    order->state = NeteaseOrder::Paid;
    // Count and period are taken from the purchase and not from the order, so the result page
    // tells what was bought and in which period.
    order->bought = paid.buy.count;
    order->boughtPeriod = paid.buy.period;
    order->firstPos = paid.buy.firstPos;
    logLine("NeteaseWeb: uid " + std::to_string(order->uid) + " bought " +
            std::to_string(paid.buy.count) + " of goods " + std::to_string(order->gid) +
            " period " + std::to_string(paid.buy.period));
    replyJson(res, QJsonObject{{"code", 0},
                               {"result", QJsonObject{{"status", QStringLiteral("SUCCESS")},
                                                      {"orderId", qs(order->orderId)}}}});
}

void orderResult(NeteaseState &state, const httplib::Request &req, httplib::Response &res)
{
    const auto user = state.pageUser(req);
    if (!user) {
        redirectTo(res, state.loginPageUrl(req));
        return;
    }
    std::string content;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The id here is the cpOrderId, the key of state.orders, and not the cashier's orderId
        // that cashierConfirm returns.
        auto it = state.orders.find(requestFields(req).value("id"));
        const NeteaseOrder *order =
            it == state.orders.end() || it->second.uid != user->account.uid ? nullptr : &it->second;
        // Anything but Paid shows as unfinished: a failed order with its stored reason, an order
        // still waiting with a general text, and a missing or foreign one as not existing.
        if (order && order->state == NeteaseOrder::Paid)
            content =
                "<div class=\"m-result\"><h2>恭喜您，参与成功！</h2><p>" +
                htmlEscape(order->gname) + " 第" + std::to_string(order->boughtPeriod) +
                "期，您成功参与了 <b>" + std::to_string(order->bought) +
                "</b> 人次，请等待系统揭晓。</p><p><a href=\"/user/index.do\">查看夺宝记录</a>"
                " &nbsp; <a href=\"/detail/" +
                std::to_string(order->gid) + ".html\">继续夺宝</a></p></div>";
        else
            content = "<div class=\"m-result\"><h2 class=\"w-fail\">支付未完成</h2><p>" +
                      (order ? htmlEscape(order->failure.empty() ? "订单尚未支付" : order->failure)
                             : std::string("订单不存在")) +
                      "</p><p><a href=\"/\">返回首页</a></p></div>";
    }
    NeteasePage page;
    page.title = "支付结果 - 网易一元夺宝";
    page.bodyClass = "p-result";
    page.content = content;
    replyHtml(res, renderNeteasePage(state.ctx, page));
}

} // namespace

void installNeteaseCart(NeteaseState &state)
{
    httplib::Server &server = state.ctx.listeners->server(Listener::NeteaseWeb);
    // Adapts the plain handler functions to the server's callback form. The callbacks keep a
    // reference to state and run on server threads, so state must outlive the server. They do not
    // refer to bind itself, which ends with this function.
    auto bind =
        [&state](void (*handler)(NeteaseState &, const httplib::Request &, httplib::Response &)) {
            return [&state, handler](const httplib::Request &req, httplib::Response &res) {
                handler(state, req, res);
            };
        };
    // Routes that answer with a page or a redirect are GET. The JSON calls are POST, except for
    // reading the cart.
    server.Get("/cart/index.do", bind(cartIndex));
    server.Get("/cart/get.do", bind(cartGet));
    server.Post("/antiaddi/inf/check.do", bind(antiAddiction));
    server.Post("/cart/update.do", bind(cartUpdate));
    server.Post("/cart/submit.do", bind(cartSubmit));
    server.Get("/newpay/order/info.do", bind(orderInfo));
    server.Post("/newpay/order/confirm.do", bind(orderConfirm));
    server.Get("/cashier/pay.do", bind(cashierEntrance));
    server.Get("/cashier/order/info.do", bind(cashierPage));
    server.Post("/cashier/order/confirm.do", bind(cashierConfirm));
    server.Get("/newpay/order/result.do", bind(orderResult));
}

} // namespace sim
