// How Mirasim reads a request: the form fields of the query and of a form body,
// the cookies, decimal numbers and UTF-8 checks its handlers rely on, and the
// vendor's sale-price store, which takes a JSON table in a form field.
//
// Input, split at zero bytes: query, body, Content-Type, Cookie header.
#include "FuzzSupport.h"
#include "core/context.h"
#include "core/db.h"
#include "core/http_util.h"
#include "core/store.h"
#include "signin/session.h"
#include "world/platform_web.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace sim {
QJsonObject handleSalePrice(SimContext &ctx, const FormFields &fields);
}

using sim::FormFields;

namespace {

struct SalePriceStore
{
    QTemporaryDir dir;
    std::unique_ptr<sim::Store> store;
    sim::SimContext ctx;
    std::string token;
};

SalePriceStore &salePriceStore()
{
    static SalePriceStore s;
    if (!s.store) {
        s.store =
            std::make_unique<sim::Store>(s.dir.filePath(QStringLiteral("fuzz.db")).toStdString());
        s.ctx.store = s.store.get();
        s.token = s.store->locked([](sim::Db &db) {
            db.run("INSERT INTO vendor_users(id, mobile, pwd_hash, created_ms) VALUES(?, ?, ?, ?)",
                   int64_t(1), std::string("13800000000"), std::string("x"), int64_t(0));
            return sim::issueToken(db, 1);
        });
    }
    return s;
}

// std::strtoll as the reference for the handlers' decimal reader.
void checkParseInt(const std::string &text)
{
    long long out = 7;
    const bool ok = sim::parseInt(text, out, -1000000, 1LL << 40);
    bool digits = !text.empty() && text.size() <= 18;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-' && text.size() > 1))
            digits = false;
    if (!digits) {
        FUZZ_CHECK(!ok && out == 7);
        return;
    }
    errno = 0;
    const long long expected = std::strtoll(text.c_str(), nullptr, 10);
    const bool inRange = expected >= -1000000 && expected <= (1LL << 40);
    FUZZ_CHECK(ok == inRange);
    FUZZ_CHECK(!ok || out == expected);
}

// Qt's UTF-8 decoder as the reference: valid text survives the round trip unchanged.
void checkUtf8(const std::string &text)
{
    const QByteArray raw(text.data(), int(text.size()));
    // With the size: fromUtf8(QByteArray) would stop at a zero byte, which is valid UTF-8.
    const bool roundTrip = QString::fromUtf8(raw.constData(), raw.size()).toUtf8() == raw;
    if (sim::isValidUtf8(text) != roundTrip) {
        std::fprintf(stderr, "utf-8 [%s]: ours %d, Qt %d\n", raw.toHex().constData(),
                     int(sim::isValidUtf8(text)), int(roundTrip));
        FUZZ_CHECK(sim::isValidUtf8(text) == roundTrip);
    }
}

std::string field(const QByteArray &bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

FUZZ_STARTS_QT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = Fuzz::bytes(data, size).split('\0');
    const std::string query = field(parts.value(0));
    const std::string body = field(parts.value(1));
    const std::string type = field(parts.value(2));
    const std::string cookie = field(parts.value(3));

    httplib::Request req;
    req.method = "POST";
    req.target = "/act?" + query;
    req.body = body;
    if (!type.empty())
        req.set_header("Content-Type", type);
    if (!cookie.empty())
        req.set_header("Cookie", cookie);

    // Body fields first, then the query's.
    const FormFields fields = sim::requestFields(req);
    const FormFields fromQuery = FormFields::parse(query);
    FUZZ_CHECK(sim::rawQuery(req) == query);
    FUZZ_CHECK(fields.all().size() >= fromQuery.all().size());
    const size_t offset = fields.all().size() - fromQuery.all().size();
    for (size_t i = 0; i < fromQuery.all().size(); ++i)
        FUZZ_CHECK(fields.all().at(offset + i) == fromQuery.all().at(i));

    // Any field list, encoded as a form, reads back as itself.
    FormFields encoded = FormFields::parse(body);
    QByteArray form;
    for (const auto &pair : encoded.all()) {
        if (pair.first.empty())
            continue;
        if (!form.isEmpty())
            form += '&';
        // Bytes, not text: a field may hold any bytes, valid UTF-8 or not.
        form += QByteArray::fromStdString(pair.first).toPercentEncoding() + '=' +
                QByteArray::fromStdString(pair.second).toPercentEncoding();
    }
    const FormFields decoded = FormFields::parse(field(form));
    size_t kept = 0;
    for (const auto &pair : encoded.all()) {
        if (pair.first.empty())
            continue;
        if (!(kept < decoded.all().size() && decoded.all().at(kept) == pair)) {
            std::fprintf(stderr, "field [%s]=[%s] read back from [%s]\n",
                         QByteArray::fromStdString(pair.first).toHex().constData(),
                         QByteArray::fromStdString(pair.second).toHex().constData(),
                         form.constData());
            FUZZ_CHECK(kept < decoded.all().size() && decoded.all().at(kept) == pair);
        }
        ++kept;
    }
    FUZZ_CHECK(kept == decoded.all().size());

    for (const auto &pair : fields.all()) {
        checkParseInt(pair.second);
        checkUtf8(pair.second);
        FUZZ_CHECK(fields.has(pair.first));
    }
    checkParseInt(body);
    checkUtf8(body);

    // The cart cookies the Yyg payment reads.
    for (const char *name : {"_CartDataSel", "_CartData_1", "_uName"})
        sim::percentDecoded(sim::cookieValue(req, name));

    // The sale-price store: a table it accepts is what it hands back.
    SalePriceStore &store = salePriceStore();
    FormFields salePrice = FormFields::parse("type=1&token=" + store.token);
    salePrice.append(fields);
    const QJsonObject written = sim::handleSalePrice(store.ctx, salePrice);
    if (salePrice.has("price") && written.value(QStringLiteral("status")).toInt() == 0) {
        const QJsonObject read =
            sim::handleSalePrice(store.ctx, FormFields::parse("type=1&token=" + store.token));
        const std::string price = salePrice.value("price");
        const QJsonDocument sent = QJsonDocument::fromJson(QByteArray::fromStdString(price));
        const QJsonDocument kept =
            QJsonDocument::fromJson(read.value(QStringLiteral("info")).toString().toUtf8());
        FUZZ_CHECK(kept.isObject() && kept.object() == sent.object());
    }
    return 0;
}
