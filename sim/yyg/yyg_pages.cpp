/*
 * Builds complete HTML documents for the Yyg listeners as one string. renderYygPage takes a title
 * and a ready-made content fragment, escapes the title, and sets the fragment between blocks
 * shared by the desktop and mobile layouts. The link and list blocks are rebuilt on each call from
 * the context's listener addresses and the store, while the style, script and rules are constants.
 * Class names tie the parts together: the style here must match the markup here and the fragments
 * that the passport and pay handlers pass in.
 */
#include "yyg/yyg_pages.h"

#include "core/context.h"
#include "core/http_util.h"
#include "world/platform_ops.h"
#include "world/platform_web.h"

namespace sim {

namespace {

// The css delimiter lets the text hold quotes and parentheses, and the literal ends only at its
// matching closing delimiter. Several widths depend on the markup below: the footer's five 230px
// columns take 1150 of the 1190px row, so a sixth would wrap, and the mobile tab bar gives each of
// its four links 25%. Classes such as pay-box and sum are used by the payment page, so renaming
// one here leaves that page unstyled.
const char *const yygStyle = R"css(
*{margin:0;padding:0}body{font:12px/1.6 "微软雅黑","Microsoft YaHei",Arial,sans-serif;color:#3c3c3c;background:#f7f7f7}
a{color:#3c3c3c;text-decoration:none}a:hover{color:#f60}ul,ol,li{list-style:none}img{border:0}
.w1190{width:1190px;margin:0 auto}.clrfix:after{content:"";display:block;clear:both}
.head-top{height:32px;line-height:32px;background:#f2f2f2;border-bottom:1px solid #e5e5e5;color:#888}
.head-top .fl{float:left}.head-top .fr{float:right}.head-top a{margin:0 8px;color:#888}
.head-main{height:96px;background:#fff}
.head-main .logo{float:left;margin-top:18px;width:200px;height:60px;line-height:60px;font-size:28px;color:#fff;background:#f60;text-align:center;border-radius:6px}
.head-main .search{float:left;margin:28px 0 0 120px;border:2px solid #f60;height:38px}
.head-main .search input{width:380px;height:38px;border:0;padding:0 8px;font-size:14px}
.head-main .search a{display:inline-block;width:80px;height:38px;line-height:38px;background:#f60;color:#fff;text-align:center;font-size:16px}
.nav-main{height:44px;background:#f60}.nav-main li{float:left}
.nav-main li a{display:block;height:44px;line-height:44px;padding:0 26px;color:#fff;font-size:16px}
.nav-main li a:hover,.nav-main li.cur a{background:#e05300}
.g-main{padding:20px 0 40px}.g-box{background:#fff;border:1px solid #e8e8e8;padding:24px}
.member-left{float:left;width:200px;background:#fff;border:1px solid #e8e8e8}
.member-left dt{height:40px;line-height:40px;padding-left:20px;background:#fafafa;font-size:14px;font-weight:bold}
.member-left dd a{display:block;height:34px;line-height:34px;padding-left:30px}
.member-right{margin-left:220px;background:#fff;border:1px solid #e8e8e8;padding:24px;min-height:400px}
.member-info{height:110px;border-bottom:1px dashed #e5e5e5}
.member-info .head-img{float:left;width:90px;height:90px;border-radius:50%}
.member-info .info{margin-left:110px}.member-info .info h3{font-size:18px;font-weight:normal}
.member-info .info ul{margin-top:10px}.member-info .info li{float:left;margin-right:30px;color:#666}
.orange{color:#f60;font-weight:bold}.gray9{color:#999}
.list-tab{margin-top:20px}.list-tab th{height:36px;background:#fafafa;font-weight:normal;color:#888}
.list-tab td{height:48px;border-bottom:1px solid #f0f0f0;text-align:center}
.pay-box{padding:40px;text-align:center}.pay-box .sum{font-size:26px;color:#f60}
.foot{background:#fff;border-top:1px solid #e5e5e5;padding:30px 0;color:#999}
.foot dl{float:left;width:230px}.foot dt{font-size:14px;color:#555;margin-bottom:10px}
.foot dd{line-height:26px}.foot .copy{clear:both;padding-top:20px;text-align:center}
.m-frame{max-width:640px;margin:0 auto;background:#fff;min-height:600px}
.m-frame .m-head{height:44px;line-height:44px;background:#f60;color:#fff;text-align:center;font-size:17px}
.m-frame .m-body{padding:12px}.m-frame .m-body li{height:44px;line-height:44px;border-bottom:1px solid #eee}
.m-frame .m-tabbar{height:50px;border-top:1px solid #ddd}.m-frame .m-tabbar a{float:left;width:25%;text-align:center;line-height:50px}
)css";

// Browser code, placed inline at the end of the body. The functions hang on the global $yyg
// object, which is reused if it already exists. cookie reads when called with a name alone and
// writes for the whole host with path=/ when given a value, percent-encoding it. The name goes
// into a regular expression as it stands, so it must hold no pattern characters. addCart is the
// writing side of readCart in yyg_pay.cpp: for uid 7, addCart(123, 2, 100) stores 1|2|123,100,2 in
// _CartData_7 and 123|2 in _CartDataSel, replacing the previous line. Change both sides together.
const char *const yygScript = R"js(
var $yyg = window.$yyg || {};
(function(y){
    y.cookie = function(name, value){
        if (value === undefined) {
            var m = document.cookie.match(new RegExp('(^| )' + name + '=([^;]*)(;|$)'));
            return m ? decodeURIComponent(m[2]) : null;
        }
        document.cookie = name + '=' + encodeURIComponent(value) + ';path=/';
    };
    y.cartCount = function(){
        var n = 0, all = document.cookie.split('; ');
        for (var i = 0; i < all.length; i++) { if (all[i].indexOf('_CartData_') === 0) { n++; } }
        return n;
    };
    y.lazy = function(){
        var imgs = document.getElementsByTagName('img');
        for (var i = 0; i < imgs.length; i++) {
            var src = imgs[i].getAttribute('data-src');
            if (src) { imgs[i].src = src; imgs[i].removeAttribute('data-src'); }
        }
    };
    y.track = function(act){ (new Image()).src = '/track.gif?a=' + act + '&r=' + Math.random(); };
    y.countdown = function(el, ms, done){
        var end = +new Date() + ms;
        var t = setInterval(function(){
            var left = end - (+new Date());
            if (left <= 0) { clearInterval(t); el.innerHTML = '00:00.0'; if (done) { done(); } return; }
            var m = Math.floor(left / 60000), s = Math.floor(left % 60000 / 1000), d = Math.floor(left % 1000 / 100);
            el.innerHTML = (m < 10 ? '0' : '') + m + ':' + (s < 10 ? '0' : '') + s + '.' + d;
        }, 100);
    };
    y.addCart = function(codeID, quantity, total){
        var uid = y.cookie('_uId') || '0';
        var key = '_CartData_' + uid;
        y.cookie(key, '1|' + quantity + '|' + codeID + ',' + total + ',' + quantity);
        y.cookie('_CartDataSel', codeID + '|' + quantity);
        var badge = document.getElementById('cartNum');
        if (badge) { badge.innerHTML = y.cartCount(); }
    };
    y.tips = function(msg){
        var box = document.createElement('div');
        box.className = 'tips-box';
        box.innerHTML = msg;
        document.body.appendChild(box);
        setTimeout(function(){ document.body.removeChild(box); }, 2000);
    };
    y.page = function(box, total, size, go){
        var pages = Math.ceil(total / size), html = [];
        for (var i = 1; i <= pages && i <= 10; i++) { html.push('<a href="javascript:;" data-p="' + i + '">' + i + '</a>'); }
        box.innerHTML = html.join('');
        box.onclick = function(e){ var p = e.target.getAttribute('data-p'); if (p) { go(parseInt(p, 10)); } };
    };
    window.onload = function(){ y.lazy(); y.track('pv'); };
})($yyg);
)js";

// Links are absolute because each site role listens on its own address; a relative link would stay
// on whichever listener served the page. The markup is the same for each visitor: it takes no
// request, so it shows the sign-in links even to a signed-in user, and the home tab is the one
// marked cur.
std::string navigation(SimContext &ctx)
{
    // Each base is joined to a path that starts with a slash, so it is used here as an address
    // without a trailing one.
    const std::string web = ctx.base(Listener::YygWeb);
    const std::string passport = ctx.base(Listener::YygPassport);
    const std::string member = ctx.base(Listener::YygMember);
    const std::string cart = ctx.base(Listener::YygCart);
    std::string html =
        "<div class=\"head-top\"><div class=\"w1190\"><div class=\"fl\">欢迎来到一元云购！"
        "<a href=\"" +
        passport + "/login.html\">请登录</a><a href=\"" + passport +
        "/register.html\">免费注册</a></div><div class=\"fr\"><a href=\"" + member +
        "/UserBuyList.do\">我的云购记录</a>|<a href=\"" + member + "/\">我的云购</a>|<a href=\"" +
        cart + "/CartList.do\">购物车</a>|<a href=\"" + web +
        "/help/index.html\">帮助</a></div>"
        "</div></div>\n<div class=\"head-main\"><div class=\"w1190\"><a class=\"logo\" href=\"" +
        web +
        "/\">一元云购</a><div class=\"search\"><input type=\"text\" id=\"txtSearch\" "
        "placeholder=\"输入商品名称搜索\"><a href=\"javascript:;\">搜索</a></div></div></div>\n"
        "<div class=\"nav-main\"><div class=\"w1190\"><ul class=\"clrfix\"><li class=\"cur\"><a "
        "href=\"" +
        web + "/\">首页</a></li><li><a href=\"" + web +
        "/list/all.html\">所有商品"
        "</a></li><li><a href=\"" +
        web + "/list/ten.html\">十元专区</a></li><li><a href=\"" + web +
        "/lottery/\">最新揭晓</a></li><li><a href=\"" + web +
        "/share/\">晒单分享</a></li><li>"
        "<a href=\"" +
        web + "/group/\">云购圈</a></li></ul></div></div>\n";
    return html;
}

// Lists up to twelve goods in the order platformGoods yields them. A tile is 260px plus two 8px
// margins, 276px in all; the box leaves 1140px after padding and border, so four tiles fit in a
// row and twelve make three rows.
std::string goodsBlock(SimContext &ctx)
{
    std::string html = "<div class=\"g-box\" style=\"margin-top:20px\"><h3>热门商品</h3><ul "
                       "class=\"clrfix\">";
    int shown = 0;
    // The counter rises before the test, so the thirteenth item ends the loop without being
    // written, and a shorter list simply runs out.
    for (const Goods &g : platformGoods(*ctx.store, Yyg)) {
        if (++shown > 12)
            break;
        // The name comes from the store and must be escaped before it enters the markup. The price
        // is an integer of whole yuan with a literal .00 after it, so 5888 is shown as 5888.00.
        html += "<li style=\"float:left;width:260px;height:60px;margin:8px\"><a href=\"" +
                ctx.base(Listener::YygWeb) + "/products/" + std::to_string(g.id) + ".html\">" +
                htmlEscape(g.name) + "</a><p class=\"gray9\">价值：￥" + std::to_string(g.price) +
                ".00</p></li>";
    }
    // With no goods the heading and an empty list are still returned, which keeps the tags
    // balanced for the caller.
    return html + "</ul></div>\n";
}

// Unlike goodsBlock, this passes the limit of twelve to the query, so the loop needs no counter.
std::string latestDraws(SimContext &ctx)
{
    std::string html = "<div class=\"g-box\" style=\"margin-top:20px\"><h3>最新揭晓</h3><ul>";
    // The winner link is built from winnerUserweb, the key of the user home address, while the
    // visible text is the name. Winner and goods names are escaped; the remaining values are
    // numbers or a formatted time.
    for (const RecentDraw &d : recentDraws(*ctx.store, Yyg, 12))
        html += "<li>恭喜 <a href=\"" + ctx.base(Listener::YygUserHome) + "/" +
                std::to_string(d.winnerUserweb) + "\">" + htmlEscape(d.winnerName) + "</a> 获得 " +
                htmlEscape(d.goodsName) + " 第" + std::to_string(d.period) + "云，幸运云购码 " +
                std::to_string(d.luckyCode) + " <span class=\"gray9\">" + chinaTime(d.drawAtMs) +
                "</span></li>";
    return html + "</ul></div>\n";
}

// Fixed text that must agree with the payment code: the points rate in rule 4, 100 points to 1
// yuan, is the one userPay applies, and the limit in rule 5 is its passwordFreeLimitYuan. By rule
// 3, a time sum of 12345 for goods of 100 shares leaves remainder 45 and gives the code 10000046.
const char *const rulesBlock =
    "<div class=\"g-box\" style=\"margin-top:20px\"><h3>云购规则</h3><div class=\"gray9\" "
    "style=\"line-height:24px\"><p>1. 每件商品平分成相应“等份”，每份1元，1份对应1个云购码。</p>"
    "<p>2. 同一件商品可以购买多次或一次购买多份；当一件商品所有“等份”全部售出后计算出“幸运云购码”"
    "，拥有“幸运云购码”者即可获得此商品。</p><p>3. 幸运云购码计算方式：取该商品最后一个云购码分配"
    "完毕前全站最后100条购买时间记录，将时间数值求和，除以该商品总需人次得到的余数加上原始数"
    "10000001即为幸运云购码。</p><p>4. 福分可抵扣云购金额，每100福分抵扣1元；福分可通过参与云购、"
    "晒单、邀请好友获得。</p><p>5. 为保障账户安全，单笔支付超过小额免密额度时需输入支付密码。</p>"
    "<p>6. 商品揭晓后，获得者需在7天内确认收货地址，逾期视为自动放弃。</p></div></div>\n";

std::string footer()
{
    // In each row the first entry is the column heading and the other four are link texts. A row
    // with fewer than five entries would leave null pointers that the loop below appends to a
    // string.
    static const char *const columns[][5] = {
        {"新手指南", "了解一元云购", "常见问题", "服务协议", "云购保障"},
        {"云购保障", "100%公平公正", "100%正品保障", "全国免费配送", "售后无忧"},
        {"商品配送", "配送费用", "商品验货与签收", "长时间未收到商品", "配送范围"},
        {"关于云购", "关于我们", "联系我们", "加入我们", "友情链接"},
        {"帐户安全", "实名认证", "小额免密码", "支付密码", "找回密码"},
    };
    std::string html = "<div class=\"foot\"><div class=\"w1190\">";
    // Not reset between columns, so help page numbers run on: the first column links to 1 through
    // 4, the second starts at 5 and the last ends at 20. Inserting an entry shifts the numbers of
    // those after it.
    int n = 0;
    for (const auto &column : columns) {
        // The conversion to std::string is needed because two character pointers cannot be added.
        html += "<dl><dt>" + std::string(column[0]) + "</dt>";
        // Starts at 1 because entry 0 has already been used as the heading.
        for (int i = 1; i < 5; ++i)
            html +=
                "<dd><a href=\"/help/" + std::to_string(++n) + ".html\">" + column[i] + "</a></dd>";
        html += "</dl>";
    }
    return html + "<p class=\"copy\">Copyright &copy; 2011 - 2016 一元云购 版权所有 "
                  "&nbsp; 本站为模拟站点，仅供夺宝助手的开发与演示使用。</p></div></div>\n";
}

} // namespace

// The title is plain text and is escaped here, but content is inserted as HTML. Callers must
// therefore escape any stored or user-supplied value before they put it into content, as
// paymentPage does with the goods name.
std::string renderYygPage(SimContext &ctx, const std::string &title, const std::string &content,
                          bool mobile)
{
    std::string html;
    // Room is set aside once so that the many appends below seldom have to move the text. It is a
    // starting size, not a limit.
    html.reserve(32000);
    html += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    // The viewport tag makes a phone lay the page out at its own width instead of a scaled-down
    // desktop width.
    if (mobile)
        html += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1.0,"
                "maximum-scale=1.0,user-scalable=no\">\n";
    html += "<title>" + htmlEscape(title) +
            "</title>\n<meta name=\"keywords\" content=\"一元云购,"
            "1元云购,云购,一元购物\">\n<meta name=\"description\" content=\"一元云购是一种全新的"
            "购物方式，1元就能购买到心仪商品。\">\n<style type=\"text/css\">";
    html += yygStyle;
    html += "</style>\n</head>\n<body>\n";
    // The mobile frame repeats the title as its visible header and uses relative tab links, which
    // stay on the listener that served the page. The desktop layout gets the absolute links of
    // navigation instead.
    if (mobile) {
        html += "<div class=\"m-frame\"><div class=\"m-head\">" + htmlEscape(title) +
                "</div><div class=\"m-body\">\n" + content +
                "\n</div><div class=\"m-tabbar\"><a href=\"/\">首页</a><a href=\"/list/\">所有商品"
                "</a><a href=\"/mycart/index.do\">购物车</a><a href=\"/member/\">我的云购</a>"
                "</div></div>\n";
        // The draws, rules and footer follow outside the narrow frame. The goods list is present
        // in the mobile markup but hidden by its wrapper, so a reader of the HTML finds it
        // although the visitor does not see it.
        html += latestDraws(ctx) + rulesBlock + "<div style=\"display:none\">" + goodsBlock(ctx) +
                "</div>\n" + footer();
    } else {
        html += navigation(ctx);
        html += "<div class=\"g-main\"><div class=\"w1190 clrfix\">\n" + content +
                "\n</div></div>\n<div class=\"w1190\">" + latestDraws(ctx) + goodsBlock(ctx) +
                rulesBlock + "</div>\n";
        html += footer();
    }
    // The script comes after the markup and starts its work from window.onload, so a page that
    // assigns its own onload handler later replaces the lazy image loading and the page-view
    // request.
    html += "<script type=\"text/javascript\">";
    html += yygScript;
    html += "</script>\n</body>\n</html>\n";
    return html;
}

} // namespace sim
