// The notice feed on 60020 and the notice pages it links to on VendorWeb.
#include "core/context.h"
#include "core/http_util.h"
#include "signin/vendor_sites.h"

#include <QJsonArray>

namespace sim {

// Answers each request with the whole notices table in id order, as title, link and type. The link
// is built from the id, so notice 7 points to "/notice/7.html" on VendorWeb, and that path must
// keep matching the route there. An empty table gives status 0 with an empty list.
void installNoticeService(SimContext &ctx)
{
    ctx.listeners->server(Listener::VendorNews60020)
        .Get("/notice.php", [&ctx](const httplib::Request &, httplib::Response &res) {
            const std::string web = ctx.base(Listener::VendorWeb);
            QJsonArray list;
            ctx.store->locked([&](Db &db) {
                Stmt s = db.prepare("SELECT id, title, type FROM notices ORDER BY id");
                while (s.step())
                    list.append(QJsonObject{
                        {"title", qs(s.text(1))},
                        {"link", qs(web + "/notice/" + std::to_string(s.i64(0)) + ".html")},
                        {"type", int(s.i64(2))}});
            });
            replyJson(res, QJsonObject{{"status", 0}, {"list", list}});
        });
}

} // namespace sim
