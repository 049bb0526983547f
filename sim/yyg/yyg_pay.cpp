// Yyg payment: the cart lives in three cookies the cart script writes; the payment page
// shows it and the trade interface pays it from the balance or from 福分.
#include "core/context.h"
#include "core/http_util.h"
#include "core/log.h"
#include "world/platform_web.h"
#include "yyg/yyg_pages.h"
#include "yyg/yyg_state.h"

namespace sim {

void installYygPay(YygState &state);

namespace {

// Above this amount the platform asks for the payment password (no small-amount waiver).
constexpr int64_t passwordFreeLimitYuan = 500;

// The numbers are sent to the client as the state field of the JSONP answer, so existing values
// must not be renumbered.
enum PayState
{
    Paid = 0,
    CartEmpty = 1,
    NotEnoughMoney = 2,
    PasswordNeeded = 3,
    PeriodUnavailable = 4,
    NotSignedIn = 10,
};

// What readCart extracts from the cookies: one period's code and the number of shares wanted.
struct CartLine
{
    int64_t codeId = 0;
    int quantity = 0;
};

// "_CartData_<uid>" = "1|<quantity>|<codeID>,<total>,<quantity>", selected by
// "_CartDataSel" = "<codeID>|<quantity>"; both percent-encoded. The cart script writes them
// for the platform's parent domain with a leading dot so that every Yyg host gets them; on
// these listeners, all on 127.0.0.1, that domain is ".127.0.0.1" (README, "Yyg cart cookies").
bool readCart(const httplib::Request &req, int64_t uid, CartLine &line)
{
    // The uid is part of the cookie name, so a cart written under another account in the same
    // browser is not picked up.
    const std::string data = percentDecoded(cookieValue(req, "_CartData_" + std::to_string(uid)));
    const std::string selected = percentDecoded(cookieValue(req, "_CartDataSel"));
    const size_t bar1 = data.find('|');
    // If the first bar is missing, npos is carried over, so the single test below covers both
    // bars. For 1|2|123,100,2 the bars are at 1 and 3, the quantity is 2 and the item is
    // 123,100,2.
    const size_t bar2 = bar1 == std::string::npos ? bar1 : data.find('|', bar1 + 1);
    if (bar2 == std::string::npos)
        return false;
    long long quantity = 0, codeId = 0;
    const std::string item = data.substr(bar2 + 1);
    // Only the text before the first comma is read as the code; the total and the repeated
    // quantity are ignored. The upper bound of 100000 also makes the later conversion to int
    // lossless.
    if (!parseInt(data.substr(bar1 + 1, bar2 - bar1 - 1), quantity, 1, 100000) ||
        !parseInt(item.substr(0, item.find(',')), codeId, 1, 1LL << 40))
        return false;
    // The selection must name the same code as the cart line, otherwise the cart counts as empty.
    // Its own quantity is not compared.
    const size_t selBar = selected.find('|');
    long long selCode = 0;
    if (selBar == std::string::npos ||
        !parseInt(selected.substr(0, selBar), selCode, 1, 1LL << 40) || selCode != codeId)
        return false;
    // Written only after all checks pass, so on false the caller's line is unchanged.
    line.codeId = codeId;
    line.quantity = int(quantity);
    return true;
}

// Shows the cart without changing anything; the purchase itself happens in userPay. A visitor
// without a session is redirected, since a page can be, whereas userPay reports a state.
void paymentPage(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    const auto user = state.user(req);
    if (!user) {
        redirectTo(res, state.loginPageUrl());
        return;
    }
    CartLine line;
    std::string content;
    // readCart runs first and fills line, which the period lookup then uses. A bad cart and an
    // unknown code both end as nullopt and show the empty-cart page.
    const auto period = readCart(req, user->account.uid, line)
                            ? periodByCodeId(*ctx.store, Yyg, line.codeId)
                            : std::nullopt;
    if (!period) {
        content = "<div class=\"g-box pay-box\"><h3>您的购物车还是空的</h3><p><a href=\"" +
                  ctx.base(Listener::YygWeb) + "/\">去逛逛</a></p></div>";
    } else {
        // The goods may be missing even if the period exists; the page then shows an empty name,
        // while userPay refuses with PeriodUnavailable.
        const auto goods = ctx.world->goods(period->goodsId);
        content = "<div class=\"g-box pay-box\"><h3>确认支付</h3><p>" +
                  htmlEscape(goods ? goods->name : std::string()) + " 第" +
                  std::to_string(period->period) + "云 × " + std::to_string(line.quantity) +
                  "人次</p><p>应付金额：<span class=\"sum\">￥" + std::to_string(line.quantity) +
                  ".00</span></p><p>账户余额：￥" +
                  std::to_string(user->account.balanceCents / 100) + " &nbsp; 可用福分：" +
                  std::to_string(user->account.points) +
                  "</p><a class=\"orange\" "
                  "href=\"javascript:;\" id=\"btnPay\">确认支付</a></div>";
    }
    replyHtml(res, renderYygPage(ctx, "确认支付 - 一元云购", content, false));
}

// Checks run from session to cart, period, goods, amount and means of payment, and the first
// failure decides the answer. Nothing is charged before payAndBuy, so each earlier return leaves
// the account as it was.
void userPay(YygState &state, const httplib::Request &req, httplib::Response &res)
{
    SimContext &ctx = state.ctx;
    std::string callback;
    if (!yygCallback(req, res, callback))
        return;
    auto answer = [&](PayState s) { replyJsonp(res, callback, QJsonObject{{"state", int(s)}}); };
    const auto user = state.user(req);
    if (!user) {
        answer(NotSignedIn);
        return;
    }
    CartLine line;
    if (!readCart(req, user->account.uid, line)) {
        answer(CartEmpty);
        return;
    }
    const auto period = periodByCodeId(*ctx.store, Yyg, line.codeId);
    if (!period) {
        answer(CartEmpty);
        return;
    }
    const auto goods = ctx.world->goods(period->goodsId);
    if (!goods) {
        answer(PeriodUnavailable);
        return;
    }
    // Widened before multiplying so that the product is computed in 64 bits. With a unit of 10, 50
    // shares cost 500 yuan and pass the limit, while 51 cost 510 and are answered with
    // PasswordNeeded.
    const int64_t yuan = int64_t(line.quantity) * goods->unit;
    if (yuan > passwordFreeLimitYuan) {
        answer(PasswordNeeded);
        return;
    }
    const FormFields f = requestFields(req);
    long long integral = 0;
    parseInt(f.value("integral"), integral, 0, 1LL << 40);
    PayFrom from;
    // Points take precedence: a positive integral selects them even when isBalance is 1.
    if (integral > 0) {
        // 100 points pay 1 yuan, so a 5 yuan purchase needs an integral of at least 500. The value
        // is only compared here; payAndBuy is told the source, not this number.
        if (integral < yuan * 100) {
            answer(NotEnoughMoney);
            return;
        }
        from = PayFrom::Points;
    } else if (f.value("isBalance") == "1") {
        from = PayFrom::Balance;
    } else {
        answer(NotEnoughMoney);
        return;
    }
    // A period that filled meanwhile passes the purchase on to the goods' next period.
    const PaidPurchase paid =
        payAndBuy(*ctx.store, *ctx.world, user->account.row, period->goodsId, line.quantity, from);
    // Any failure other than lack of money is reported as PeriodUnavailable.
    if (!paid.ok) {
        answer(paid.failure == PaidPurchase::NotEnoughMoney ? NotEnoughMoney : PeriodUnavailable);
        return;
    }
    // Logs the count and period from the purchase result, since the period bought can differ from
    // the one in the cart.
    logLine("YygTrade: uid " + std::to_string(user->account.uid) + " bought " +
            std::to_string(paid.buy.count) + " of goods " + std::to_string(period->goodsId) +
            " period " + std::to_string(paid.buy.period));
    answer(Paid);
}

} // namespace

void installYygPay(YygState &state)
{
    SimContext &ctx = state.ctx;
    ctx.listeners->server(Listener::YygCart)
        .Get("/payment.do", [&state](const httplib::Request &req, httplib::Response &res) {
            paymentPage(state, req, res);
        });
    // A fixed shell with a loading text; the server does not read the cart cookies for it.
    ctx.listeners->server(Listener::YygCart)
        .Get("/CartList.do", [&ctx](const httplib::Request &, httplib::Response &res) {
            replyHtml(res, renderYygPage(ctx, "购物车 - 一元云购",
                                         "<div class=\"g-box\"><h3>我的购物车</h3><div "
                                         "id=\"cartList\">加载中……</div></div>",
                                         false));
        });
    ctx.listeners->server(Listener::YygMobileWeb)
        .Get("/mycart/index.do", [&ctx](const httplib::Request &, httplib::Response &res) {
            replyHtml(res, renderYygPage(ctx, "购物车",
                                         "<ul id=\"cartList\"><li>加载中……</li></ul>", true));
        });
    // One path serves the trade interface, and the action parameter selects the operation.
    ctx.listeners->server(Listener::YygTrade)
        .Get("/JPData/API.ashx", [&state](const httplib::Request &req, httplib::Response &res) {
            if (requestFields(req).value("action") == "UserPay") {
                userPay(state, req, res);
                return;
            }
            replyText(res, "unknown action", "text/plain; charset=utf-8", 404);
        });
}

} // namespace sim
