/*
 * Assembles complete HTML pages as strings for the shop and for its sign-in host. For a shop page,
 * the caller's content is set into a common frame of toolbar, header, side blocks and footer, with
 * style and scripts inlined. The draws and the recommended goods are read from the store on each
 * rendering, while the other blocks are fixed text. Sign-in pages use a small frame of their own.
 * Titles and stored names are escaped here, but content, body class and page script go in as
 * given, so callers must escape what they put into them.
 */
#include "netease/netease_pages.h"

#include "core/context.h"
#include "core/http_util.h"
#include "world/platform_ops.h"
#include "world/platform_web.h"

namespace sim {

namespace {

// The site's style sheet, inlined as the real pages inline their critical rules.
const char *const siteStyle = R"css(
html,body,div,span,h1,h2,h3,h4,p,a,img,dl,dt,dd,ol,ul,li,form,table,tr,th,td{margin:0;padding:0;border:0}
body{font:12px/1.5 "Microsoft YaHei","微软雅黑",Tahoma,Arial,sans-serif;color:#333;background:#f5f5f5}
a{color:#333;text-decoration:none}a:hover{color:#db3652;text-decoration:underline}
ul,ol{list-style:none}img{vertical-align:middle}
.g-wrap{width:1000px;margin:0 auto;position:relative}
.g-clearfix:after{content:".";display:block;height:0;clear:both;visibility:hidden}
.m-toolbar{height:30px;line-height:30px;background:#f0f0f0;border-bottom:1px solid #e6e6e6;color:#666}
.m-toolbar .m-toolbar-l{float:left}.m-toolbar .m-toolbar-r{float:right}
.m-toolbar a{color:#666;margin:0 6px}.m-toolbar .w-sep{color:#ccc}
.m-header{height:100px;background:#fff}
.m-header .m-header-logo{float:left;width:240px;height:70px;margin-top:15px;background:#db3652;color:#fff;font-size:26px;line-height:70px;text-align:center;border-radius:4px}
.m-header .m-header-search{float:left;margin:30px 0 0 80px;width:440px;height:36px;border:2px solid #db3652}
.m-header .m-header-search input{width:350px;height:36px;border:0;padding:0 10px;font-size:14px}
.m-header .m-header-search button{width:70px;height:36px;border:0;background:#db3652;color:#fff;font-size:16px}
.m-header .m-header-cart{float:right;margin-top:30px;width:130px;height:36px;line-height:36px;border:1px solid #ddd;text-align:center}
.m-nav{height:40px;background:#db3652}
.m-nav li{float:left}.m-nav li a{display:block;padding:0 22px;line-height:40px;color:#fff;font-size:15px}
.m-nav li a:hover,.m-nav li.selected a{background:#b82c44;text-decoration:none}
.m-catlog{float:left;width:200px;background:#fff;border:1px solid #eee}
.m-catlog li{height:34px;line-height:34px;padding-left:18px;border-bottom:1px dotted #eee}
.g-main{padding:18px 0 30px}
.m-detail{background:#fff;padding:20px;border:1px solid #e8e8e8}
.m-detail-main{margin-left:420px;min-height:380px}
.m-detail-pic{float:left;width:400px;height:400px;background:#fafafa;border:1px solid #eee;text-align:center;line-height:400px;color:#bbb;font-size:40px}
.m-detail-main-title{font-size:20px;font-weight:bold;line-height:30px;color:#333}
.m-detail-main-value{margin:8px 0;color:#999}
.m-detail-main-one{margin:14px 0;padding:14px;background:#fff6f6;border:1px dashed #f3c2cb}
.m-detail-main-one-price,.m-detail-main-one-remain{display:inline-block;margin-right:30px;font-size:14px;color:#666}
.m-detail-main-progress{height:10px;background:#eee;border-radius:5px;overflow:hidden;margin:10px 0}
.m-detail-main-progress i{display:block;height:10px;background:#db3652}
.m-detail-main-btn{display:inline-block;width:180px;height:44px;line-height:44px;background:#db3652;color:#fff;font-size:18px;text-align:center;border-radius:3px}
.m-detail-main-btn-cart{background:#fff;color:#db3652;border:1px solid #db3652;margin-left:12px}
.m-detail-drawing{padding:40px;text-align:center;font-size:22px;color:#db3652}
.m-record{margin-top:20px;background:#fff;border:1px solid #e8e8e8}
.m-record h3{height:40px;line-height:40px;padding-left:20px;border-bottom:1px solid #eee;font-size:16px}
.m-record li{height:36px;line-height:36px;padding:0 20px;border-bottom:1px dotted #eee;color:#666}
.m-record li .w-time{float:right;color:#999}
.m-user{background:#fff;border:1px solid #e8e8e8;padding:24px}
.m-user-avatar{width:90px;height:90px;border-radius:45px;border:3px solid #f2f2f2}
.m-user-info{margin-left:120px;margin-top:-90px;min-height:90px}
.m-user-info .txt{font-size:20px;font-weight:bold;color:#333}
.m-user-info .w-id{color:#999;margin-left:12px}
.m-user-stat{margin-top:20px;height:60px;border-top:1px solid #eee;padding-top:12px}
.m-user-stat li{float:left;width:180px;text-align:center;border-right:1px solid #eee}
.m-user-stat li strong{display:block;font-size:20px;color:#db3652}
.m-cart table{width:100%;border-collapse:collapse;background:#fff}
.m-cart th{height:40px;background:#f7f7f7;border-bottom:1px solid #e8e8e8;font-weight:normal;color:#666}
.m-cart td{height:70px;border-bottom:1px solid #eee;text-align:center}
.m-pay{background:#fff;border:1px solid #e8e8e8;padding:30px}
.m-pay .w-amount{font-size:24px;color:#db3652}
.m-result{background:#fff;border:1px solid #e8e8e8;padding:60px;text-align:center}
.m-result h2{font-size:26px;color:#2bb673;margin-bottom:18px}.m-result h2.w-fail{color:#db3652}
.m-footer{background:#fff;border-top:3px solid #db3652;padding:24px 0;color:#999}
.m-footer dl{float:left;width:200px}.m-footer dt{font-size:14px;color:#333;margin-bottom:8px}
.m-footer dd{line-height:24px}.m-footer .m-footer-copy{clear:both;padding-top:24px;text-align:center}
.m-hot{margin-top:20px;background:#fff;border:1px solid #e8e8e8}
.m-hot li{float:left;width:180px;height:84px;margin:10px;padding:8px;border:1px solid #f0f0f0}
.m-hot li .w-name{height:36px;overflow:hidden}.m-hot li .w-value{color:#db3652}
@media screen and (max-width:1000px){.g-wrap{width:100%}.m-catlog{display:none}}
)css";

// Site scripts: statistics and the little helpers every page loads.
const char *const siteScript = R"js(
(function(win, doc){
    var NE = win.NE = win.NE || {};
    NE.util = {
        trim: function(s){ return (s || '').replace(/^\s+|\s+$/g, ''); },
        getCookie: function(name){
            var all = doc.cookie ? doc.cookie.split('; ') : [];
            for (var i = 0; i < all.length; i++) {
                var kv = all[i].split('=');
                if (kv[0] === name) { return decodeURIComponent(kv.slice(1).join('=')); }
            }
            return '';
        },
        format: function(n){ return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ','); },
        countDown: function(el, seconds, done){
            var left = seconds;
            var t = setInterval(function(){
                left -= 1;
                if (left <= 0) { clearInterval(t); if (done) { done(); } return; }
                el.innerHTML = Math.floor(left / 60) + '分' + (left % 60) + '秒';
            }, 1000);
        }
    };
    NE.stat = {
        queue: [],
        push: function(evt, data){ this.queue.push([evt, data, +new Date()]); },
        flush: function(){
            if (!this.queue.length) { return; }
            var img = new Image();
            img.src = '/stat/collect.gif?d=' + encodeURIComponent(JSON.stringify(this.queue)) + '&r=' + Math.random();
            this.queue = [];
        }
    };
    NE.nav = {
        init: function(){
            var items = doc.querySelectorAll('.m-nav li');
            for (var i = 0; i < items.length; i++) {
                items[i].onmouseenter = function(){ this.className += ' hover'; };
                items[i].onmouseleave = function(){ this.className = this.className.replace(' hover', ''); };
            }
        }
    };
    NE.search = {
        init: function(){
            var form = doc.getElementById('searchForm');
            if (!form) { return; }
            form.onsubmit = function(){
                var q = NE.util.trim(form.q.value);
                if (!q) { form.q.focus(); return false; }
                NE.stat.push('search', q);
                return true;
            };
        }
    };
    NE.list = {
        pageSize: 20,
        render: function(box, items){
            var html = [];
            for (var i = 0; i < items.length; i++) {
                var it = items[i];
                html.push('<li class="w-goods"><a class="w-goods-pic" href="/detail/' + it.id + '.html">' +
                    '<img data-src="' + it.pic + '" alt=""></a><p class="w-goods-title"><a href="/detail/' +
                    it.id + '.html">' + it.name + '</a></p><p class="w-goods-price">价值：￥' +
                    NE.util.format(it.value) + '.00</p><div class="w-progress"><i style="width:' +
                    it.percent + '%"></i></div></li>');
            }
            box.innerHTML = html.join('');
            NE.lazy.scan();
        },
        load: function(box, page, done){
            var xhr = new XMLHttpRequest();
            xhr.open('GET', '/list/data.do?page=' + page + '&size=' + this.pageSize, true);
            xhr.onreadystatechange = function(){
                if (xhr.readyState !== 4) { return; }
                if (xhr.status === 200) {
                    try { NE.list.render(box, JSON.parse(xhr.responseText).items || []); } catch (e) {}
                }
                if (done) { done(xhr.status); }
            };
            xhr.send(null);
        }
    };
    NE.lazy = {
        scan: function(){
            var imgs = doc.querySelectorAll('img[data-src]');
            for (var i = 0; i < imgs.length; i++) {
                var r = imgs[i].getBoundingClientRect();
                if (r.top < (win.innerHeight || 800) + 200) {
                    imgs[i].src = imgs[i].getAttribute('data-src');
                    imgs[i].removeAttribute('data-src');
                }
            }
        }
    };
    NE.dialog = {
        open: function(title, html){
            var mask = doc.createElement('div');
            mask.className = 'm-mask';
            mask.innerHTML = '<div class="m-dialog"><h4>' + title + '<a class="w-close" href="javascript:;">×</a></h4>' +
                '<div class="m-dialog-body">' + html + '</div></div>';
            doc.body.appendChild(mask);
            mask.querySelector('.w-close').onclick = function(){ doc.body.removeChild(mask); };
            return mask;
        },
        alert: function(msg){ return this.open('提示', '<p>' + msg + '</p>'); }
    };
    NE.share = {
        weibo: function(url, text){ win.open('http://service.weibo.com/share/share.php?url=' + encodeURIComponent(url) + '&title=' + encodeURIComponent(text)); },
        yixin: function(url, text){ win.open('http://open.yixin.im/share?url=' + encodeURIComponent(url) + '&desc=' + encodeURIComponent(text)); }
    };
    win.addEventListener('scroll', function(){ NE.lazy.scan(); });
    if (doc.readyState === 'complete') { NE.nav.init(); NE.search.init(); }
    else { win.addEventListener('load', function(){ NE.nav.init(); NE.search.init(); }); }
    setInterval(function(){ NE.stat.flush(); }, 15000);
})(window, document);
)js";

// Takes no user, so the bar is the same for signed-in visitors and guests.
std::string topBar(SimContext &ctx)
{
    // Login and registration live on another listener, so their links need its absolute base. The
    // other site links in the bar are relative and stay on whatever host served the page.
    const std::string passport = ctx.base(Listener::NeteasePassport);
    return "<div class=\"m-toolbar\"><div class=\"g-wrap\"><div class=\"m-toolbar-l\">"
           "<a href=\"http://www.163.com/\" target=\"_blank\">网易首页</a><span class=\"w-sep\">|"
           "</span><a href=\"" +
           passport +
           "/webzj/login.html\">登录</a><span class=\"w-sep\">|"
           "</span><a href=\"" +
           passport +
           "/webzj/reg.html\">注册</a></div><div "
           "class=\"m-toolbar-r\"><a href=\"/user/index.do\">我的夺宝</a><span "
           "class=\"w-sep\">|</span><a href=\"/cashier/recharge/index.do\">充值</a><span "
           "class=\"w-sep\">|</span><a href=\"/helpcenter/index.html\">帮助中心</a><span "
           "class=\"w-sep\">|</span><a "
           "href=\"/app/download.html\">手机客户端</a></div></div></div>\n";
}

// Constant markup that the site script relies on: it finds the search form by the id searchForm,
// reads the field named q and attaches hover handlers to the items of m-nav. Renaming one of these
// here means changing the script as well.
std::string header()
{
    return "<div class=\"m-header\"><div class=\"g-wrap\"><a class=\"m-header-logo\" href=\"/\">"
           "网易一元夺宝</a><form class=\"m-header-search\" id=\"searchForm\" action=\"/search/"
           "index.do\" method=\"get\"><input type=\"text\" name=\"q\" "
           "placeholder=\"搜索你想要的商品\" "
           "autocomplete=\"off\"><button type=\"submit\">搜索</button></form><a "
           "class=\"m-header-cart\" href=\"/cart/index.do\">清单 <b>0</b></a></div></div>\n"
           "<div class=\"m-nav\"><div class=\"g-wrap\"><ul class=\"g-clearfix\">"
           "<li class=\"selected\"><a href=\"/\">首页</a></li><li><a "
           "href=\"/list/index.do\">全部商品"
           "</a></li><li><a href=\"/list/ten.do\">十元专区</a></li><li><a href=\"/results.html\">"
           "最新揭晓</a></li><li><a href=\"/share/index.do\">晒单分享</a></li><li><a "
           "href=\"/groupbuy/index.do\">夺宝团</a></li><li><a href=\"/helpcenter/guide.html\">"
           "新手指南</a></li></ul></div></div>\n";
}

// Lists goods in the order platformGoods returns them, so that order decides which ones are
// recommended. With no goods the box is still drawn, with an empty list.
std::string hotGoods(SimContext &ctx)
{
    std::string html = "<div class=\"m-hot\"><h3 style=\"padding:10px 20px;font-size:16px\">"
                       "热门推荐</h3><ul class=\"g-clearfix\">";
    int shown = 0;
    for (const Goods &g : platformGoods(*ctx.store, NetEase)) {
        // The counter is raised before the test, so the tenth goods is still written and the
        // eleventh ends the loop.
        if (++shown > 10)
            break;
        // The name appears twice, as the title attribute and as the link text, and is escaped in
        // both places because a quote would end the attribute and an angle bracket would open a
        // tag. Prices are whole yuan, so the decimals are literal text: 5288 shows as 5288.00.
        html += "<li><a class=\"w-name\" href=\"/detail/" + std::to_string(g.id) +
                ".html\" title=\"" + htmlEscape(g.name) + "\">" + htmlEscape(g.name) +
                "</a><p class=\"w-value\">价值：￥" + std::to_string(g.price) + ".00</p></li>";
    }
    return html + "</ul></div>\n";
}

// Builds the list of recent winners, asking the store for up to 12 draws. renderNeteasePage puts
// it on mobile pages too, so it is part of every shop page.
std::string latestDraws(SimContext &ctx)
{
    std::string html = "<div class=\"m-record\"><h3>最新揭晓</h3><ul>";
    // Winner and goods names come from the store and are escaped; the ids, period and lucky number
    // are plain integers. The draw time is kept in milliseconds and turned into readable text by
    // chinaTime.
    for (const RecentDraw &d : recentDraws(*ctx.store, NetEase, 12))
        html += "<li>恭喜 <a href=\"/user/index.do?cid=" + std::to_string(d.winnerUid) + "\">" +
                htmlEscape(d.winnerName) + "</a> 获得 <a href=\"/detail/" +
                std::to_string(d.goodsId) + ".html\">" + htmlEscape(d.goodsName) + "</a> 第" +
                std::to_string(d.period) + "期，幸运号码 " + std::to_string(d.luckyCode) +
                "<span class=\"w-time\">" + chinaTime(d.drawAtMs) + "</span></li>";
    return html + "</ul></div>\n";
}

// The category column. It needs nothing from the store, so its links are the same on each page
// that has it.
std::string categories()
{
    // The position in this list is the category's number in its link. A name inserted in the
    // middle shifts the links of all names after it, so new ones belong at the end unless that
    // shift is wanted.
    static const char *const names[] = {"手机数码", "电脑办公", "家用电器", "化妆个护", "钟表首饰",
                                        "食品饮料", "运动户外", "母婴玩具", "汽车用品", "图书音像",
                                        "虚拟充值", "黄金投资", "礼品箱包", "家居家纺", "厨房用具",
                                        "宠物生活", "鲜花绿植", "医药保健", "酒水茶叶", "其他商品"};
    std::string html = "<div class=\"m-catlog\"><h3 style=\"padding:8px 18px\">商品分类</h3><ul>";
    int n = 0;
    // The counter is raised before use, so numbering starts at 1: 手机数码 links to /list/1.html and
    // 其他商品, the twentieth, to /list/20.html.
    for (const char *name : names)
        html += "<li><a href=\"/list/" + std::to_string(++n) + ".html\">" + name + "</a></li>";
    return html + "</ul></div>\n";
}

// The rules every page links to, shown in the page's side column.
const char *const rulesBlock =
    "<div class=\"m-hot\"><h3 style=\"padding:10px 20px;font-size:16px\">夺宝规则</h3><div "
    "style=\"padding:0 20px 16px;line-height:24px;color:#666\"><p>1. 每件商品按价值平分成若干"
    "“等份”，每份1元，1份对应1个夺宝号码。</p><p>2. 同一件商品可以购买多次或一次购买多份。</p>"
    "<p>3. 当一件商品所有“等份”全部售出后，计算出“幸运号码”，拥有“幸运号码”者即可获得此商品。"
    "</p><p>4. 幸运号码计算方式：取该商品最后购买时间前网站所有商品的最后50个参与时间，按时、分、"
    "秒、毫秒排列取和，除以该商品总参与人次后取余数，余数加上10000001即为“幸运号码”。</p><p>5. "
    "揭晓后，系统将在一个工作日内与获得者取得联系，确认收货地址后尽快发货。</p><p>6. 夺宝币仅用于"
    "参与夺宝，不可提现；充值后的夺宝币长期有效。</p><p>7. 为保障用户权益，同一用户在同一期的参"
    "与人次不设上限，但单次参与不超过该期剩余人次。</p><p>8. 温馨提示：理性参与，切勿沉迷；未成年人"
    "请在监护人指导下参与。</p></div></div>\n";

std::string footer()
{
    // Each row is a heading followed by five link texts. A shorter row would compile, but its
    // missing places would be null pointers, which must not be appended to a string; a longer row
    // does not compile.
    static const char *const columns[][6] = {
        {"新手指南", "了解一元夺宝", "服务协议", "常见问题", "夺宝规则", "账户安全"},
        {"夺宝保障", "公平保障", "公正保障", "正品保障", "权益保障", "资金安全"},
        {"商品配送", "商品配送", "配送费用", "商品验货与签收", "长时间未收到商品", "海外用户"},
        {"关于我们", "关于网易", "商务合作", "联系我们", "网站地图", "加入我们"},
        {"关注我们", "官方微博", "官方微信", "手机客户端", "易信公众号", "网易新闻"},
    };
    std::string html = "<div class=\"m-footer\"><div class=\"g-wrap\">";
    // Declared outside the loops, so the numbers run on from column to column: the first has 1 to
    // 5, the second 6 to 10 and the last 21 to 25. For example 正品保障, third in the second column,
    // links to /helpcenter/8.html.
    int n = 0;
    for (const auto &column : columns) {
        html += "<dl><dt>" + std::string(column[0]) + "</dt>";
        // Starts at 1 because place 0 is the heading written above.
        for (int i = 1; i < 6; ++i)
            html += "<dd><a href=\"/helpcenter/" + std::to_string(++n) + ".html\">" + column[i] +
                    "</a></dd>";
        html += "</dl>";
    }
    return html + "<p class=\"m-footer-copy\">网易公司版权所有 &copy;1997-2016 &nbsp; "
                  "杭州网易雷火科技有限公司 &nbsp; 增值电信业务经营许可证 浙B2-20160106"
                  "<br>本站为模拟站点，仅供夺宝助手的开发与演示使用。</p></div></div>\n";
}

} // namespace

// Writes the page from top to bottom in one pass. Several helpers leave tags to be closed by lines
// further down, so moving a step can unbalance the markup. ctx supplies the store for the draws
// and goods and the base of the sign-in host.
std::string renderNeteasePage(SimContext &ctx, const NeteasePage &page)
{
    std::string html;
    // Room for a typical page, so the many appends below seldom have to move the text. It is no
    // limit: a longer page simply grows the string.
    html.reserve(40000);
    html += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\">\n";
    // The title is plain text and is escaped here, so callers must not escape it beforehand or the
    // entities would show.
    html += "<title>" + htmlEscape(page.title) + "</title>\n";
    html +=
        "<meta name=\"keywords\" content=\"一元夺宝,网易一元夺宝,1元夺宝,一元购,夺宝\">\n"
        "<meta name=\"description\" content=\"网易一元夺宝，1元就能买iPhone，1元就能买手机、电脑、"
        "黄金，所有商品均为正品，公开公正，夺宝规则透明。\">\n"
        "<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n<style type=\"text/css\">";
    // The sheet hides the category column in windows up to 1000 pixels wide. That is separate from
    // page.mobile, which keeps the column from being sent at all.
    html += siteStyle;
    // The class selects the page's kind and is written into the attribute unescaped, so it has to
    // be a fixed name such as p-cart. An empty one yields an empty attribute, which does no harm.
    html += "</style>\n</head>\n<body class=\"" + page.bodyClass + "\">\n";
    html += topBar(ctx);
    html += header();
    html += "<div class=\"g-main\"><div class=\"g-wrap g-clearfix\">\n";
    // Finished HTML from the caller, inserted unchanged. Names and other outside text in it must
    // have been escaped by the handler, and its tags must be balanced, or the closing tags below
    // would end the wrong elements.
    html += page.content;
    html += "\n</div></div>\n";
    // Opens a second wrapper for the side blocks. Its closing tag is written after the condition
    // below, so it is closed for mobile pages too.
    html += "<div class=\"g-wrap g-clearfix\">" + latestDraws(ctx);
    // A mobile page goes without the categories, the recommended goods and the rules. This also
    // saves it the store query behind hotGoods.
    if (!page.mobile)
        html += categories() + hotGoods(ctx) + rulesBlock;
    html += "</div>\n";
    html += footer();
    // The page's own script gets a separate block ahead of the site script, so its variables, such
    // as the cashier's order data, exist when the site script runs. It cannot use the NE helpers
    // while loading, as they are defined afterwards. The text goes in verbatim, so it must not
    // contain a closing script tag.
    if (!page.pageScript.empty())
        html += "<script type=\"text/javascript\">\n" + page.pageScript + "\n</script>\n";
    html += "<script type=\"text/javascript\">";
    // Placed at the end of the body, after the elements it works on. Navigation and search are set
    // up on the load event, or at once if the document is already complete. Queued statistics are
    // sent every 15 seconds when there are some. Lazy images load when their top is less than 200
    // pixels below the window: with a height of 800, at a position under 1000.
    html += siteScript;
    html += "</script>\n</body>\n</html>\n";
    return html;
}

// Builds a sign-in page with a style of its own and none of the shop's blocks or scripts. The
// title is escaped, while the body is finished HTML that the caller must have escaped.
std::string renderPassportPage(SimContext &ctx, const std::string &title, const std::string &body)
{
    (void)ctx;
    // The style provides a class named info for messages inside the box. The closing script looks
    // at the first form of the document and puts the cursor into its username field; a body
    // without a form, or a form without that field, is left alone.
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           htmlEscape(title) +
           "</title>\n<style type=\"text/css\">body{margin:0;font:14px/1.6 \"Microsoft YaHei\","
           "Arial,sans-serif;background:#f4f6f9;color:#333}.m-box{width:460px;margin:90px auto;"
           "background:#fff;border:1px solid #e3e6ea;border-radius:4px;padding:36px 40px}"
           ".m-box h1{font-size:20px;margin:0 0 20px;color:#2c3e50}.info{color:#d93a3a;"
           "background:#fff2f2;border:1px solid #f5c6c6;padding:8px 12px;margin:10px 0}"
           ".m-box input{width:100%;height:38px;margin:8px 0;padding:0 10px;box-sizing:border-box;"
           "border:1px solid #cfd4da}.m-box button{width:100%;height:42px;background:#d33a31;"
           "color:#fff;border:0;font-size:16px;margin-top:12px}.m-foot{text-align:center;"
           "color:#999;font-size:12px;margin-top:30px}</style>\n</head>\n<body>\n<div "
           "class=\"m-box\">\n" +
           body +
           "\n</div>\n<p class=\"m-foot\">网易公司版权所有 &copy;1997-2016 &nbsp; 网易通行证</p>\n"
           "<script type=\"text/javascript\">(function(){var f=document.forms[0];if(f&&f.username)"
           "{f.username.focus();}})();</script>\n</body>\n</html>\n";
}

} // namespace sim
