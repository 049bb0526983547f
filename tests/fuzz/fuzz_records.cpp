// The record tabs' lists (NetEase purchases and wins, Yyg purchases and wins),
// totalled into a profit ledger as the profit run does, and the vendor's
// sale-price store: its table is read, valued, and written back, and Mirasim's
// form reader must find the table's prices (goods ids holding numbers) in what the
// client writes, and nothing else.
//
// Input: a list reply; after the first zero byte, a sale-price reply.
#include "FuzzSupport.h"
#include "core/http_util.h"
#include "records/ProfitLedger.h"
#include "records/RecordsProtocol.h"
#include "records/source/NeteaseRecordSource.h"
#include "records/source/YygRecordSource.h"

#include <QJsonDocument>

FUZZ_STARTS_QT

using RecordsProtocol::RecordList;

namespace {

// The same prices: the same goods ids, each holding the same number. Qt's own comparison
// tells a number read as an integer (2993333333333333500) from the same double.
bool samePrices(const QJsonObject &a, const QJsonObject &b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const QJsonValue other = b.value(it.key());
        if (!it.value().isDouble() || !other.isDouble() ||
            it.value().toDouble() != other.toDouble())
            return false;
    }
    return true;
}

void checkList(const RecordList &list)
{
    FUZZ_CHECK(list.parsed || (!list.usable && list.records.isEmpty()));
    if (!list.usable)
        FUZZ_CHECK(list.records.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const auto [listBody, priceBody] = Fuzz::halves(input);

    const RecordList neteasePurchases = NeteaseRecords::readPurchases(listBody);
    const RecordList yygPurchases = YygRecords::readPurchases(listBody);
    checkList(neteasePurchases);
    checkList(yygPurchases);
    checkList(NeteaseRecords::readWins(listBody));
    checkList(YygRecords::readWins(listBody));
    FUZZ_CHECK(yygPurchases.hasHolder || !yygPurchases.usable);

    // As the profit run totals them: NetEase shares times the buy unit, Yyg shares.
    ProfitLedger ledger;
    qint64 added = 0;
    for (const RecordsProtocol::Record &record : neteasePurchases.records)
        added += ledger.add(record.goodsId.toInt(), record.goodsName, record.count.toLongLong(),
                            record.buyUnit, record.ownerId == 1);
    for (const RecordsProtocol::Record &record : yygPurchases.records)
        added += ledger.add(record.goodsId.toInt(), record.goodsName, record.count.toLongLong(), 1,
                            record.userName == QLatin1String("me"));
    FUZZ_CHECK(ledger.records() == added);

    const RecordsProtocol::SalePrices prices = RecordsProtocol::readSalePrices(priceBody);
    if (!prices.hasInfo)
        FUZZ_CHECK(prices.table.isEmpty() && prices.info.isEmpty());
    const QVector<ProfitRow> rows = ledger.table(prices.table);
    FUZZ_CHECK(rows.size() == ledger.stats().size() + 1);

    // Written back, the store must read the very same prices: every entry of a goods id
    // (digits only) holding a number, and nothing else (the rest is no price).
    QJsonObject expected;
    for (auto it = prices.table.begin(); it != prices.table.end(); ++it) {
        const QString &key = it.key();
        bool digits = !key.isEmpty();
        for (const QChar c : key)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits && it.value().isDouble())
            expected.insert(key, it.value());
    }
    const QByteArray written =
        RecordsProtocol::salePriceWriteBody(Platform::Yyg, QStringLiteral("t"), prices.table);
    // Read as Mirasim reads act=rec: raw, the JSON text itself.
    const sim::FormFields fields =
        sim::FormFields::parse(written.toStdString(), sim::FormText::Raw);
    FUZZ_CHECK(fields.values("price").size() == 1);
    const std::string price = fields.value("price");
    const QJsonDocument stored =
        QJsonDocument::fromJson(QByteArray(price.data(), int(price.size())));
    if (!(stored.isObject() && samePrices(stored.object(), expected))) {
        std::fprintf(stderr, "written: %s\n", written.constData());
        FUZZ_CHECK(stored.isObject() && samePrices(stored.object(), expected));
    }
    return 0;
}
