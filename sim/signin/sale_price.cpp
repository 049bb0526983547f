// act=rec: the sale prices a vendor user enters per platform, kept as the JSON text of one
// object {"<goods id>": price, ...}; read without "price", replaced with it. The form comes
// raw, not percent-encoded: "price" is the JSON text itself (an encoded one is no JSON).
#include "core/context.h"
#include "core/http_util.h"
#include "signin/session.h"

#include <QJsonDocument>

namespace sim {

QJsonObject handleSalePrice(SimContext &ctx, const FormFields &f)
{
    long long type = 0;
    if (!parseInt(f.value("type"), type, 1, 2))
        return vendorReply(1, QStringLiteral("平台类型错误"));
    const bool write = f.has("price");
    QByteArray table;
    if (write) {
        const std::string price = f.value("price");
        QJsonParseError error{};
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray(price.data(), int(price.size())), &error);
        if (price.size() > 256 * 1024 || error.error != QJsonParseError::NoError || !doc.isObject())
            return vendorReply(1, QStringLiteral("价格数据格式错误"));
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!it.value().isDouble())
                return vendorReply(1, QStringLiteral("价格数据格式错误"));
        table = doc.toJson(QJsonDocument::Compact);
    }
    return ctx.store->locked([&](Db &db) {
        const int64_t user = userForToken(db, f.value("token"));
        if (user == 0)
            return vendorReply(-1, QStringLiteral("登录已过期，请重新登录"));
        if (write) {
            db.run("INSERT INTO sale_prices(user_id, type, info) VALUES(?, ?, ?) "
                   "ON CONFLICT(user_id, type) DO UPDATE SET info = excluded.info",
                   user, int64_t(type), std::string(table.constData(), size_t(table.size())));
            return vendorReply(0, QStringLiteral("保存成功"));
        }
        Stmt s = db.prepare("SELECT info FROM sale_prices WHERE user_id = ? AND type = ?");
        s.bindAll(user, int64_t(type));
        return vendorReply(0, s.step() ? qs(s.text(0)) : QStringLiteral("{}"));
    });
}

} // namespace sim
