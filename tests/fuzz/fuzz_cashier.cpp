// The purchase chain's readers: the NetEase cashier page (ten values scraped
// from its script, checked against QRegExp), the cart list, the order
// confirmation, the result page and the Yyg payment reply.
#include "FuzzSupport.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/purchase/NeteasePurchaseChain.h"
#include "trend/purchase/YygPurchaseChain.h"

#include <QHash>
#include <QRegExp>

FUZZ_STARTS_QT

namespace {

// Reply::scrapeExact's answer (QRegExp's minimal whole-text capture) from one QRegExp
// per pattern, kept: a fresh one per call spent three quarters of the run in the
// allocations of its match state.
QString scraped(const QString &page, const char *pattern)
{
    static QHash<const char *, QRegExp> held;
    auto it = held.find(pattern);
    if (it == held.end()) {
        it = held.insert(pattern,
                         QRegExp(QString::fromUtf8(pattern), Qt::CaseSensitive, QRegExp::RegExp));
        it->setMinimal(true);
    }
    it->exactMatch(page);
    return it->cap(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    const QString page = Reply::text(body);

    const NeteasePurchase::CashierForm form = NeteasePurchase::readCashier(page);
    if (page.size() <= 64 * 1024) { // QRegExp is slow on big pages
        FUZZ_CHECK(form.payType == scraped(page, ".+payType:\\s+'(.+)',"));
        FUZZ_CHECK(form.orderId == scraped(page, ".+\\s+orderId\\s*:\\s*'(.+)',"));
        FUZZ_CHECK(form.cpOrderId == scraped(page, ".+cpOrderId\\s*:\\s*'(.+)',"));
        FUZZ_CHECK(form.cpid == scraped(page, ".+cpid:\\s*'(.+)',"));
        FUZZ_CHECK(form.coin == scraped(page, ".+coin\\s*:\\s*(.+),").trimmed());
        FUZZ_CHECK(form.money == scraped(page, ".+money\\s*:\\s*(.+),").trimmed());
        FUZZ_CHECK(form.payToken == scraped(page, ".+payToken\\s*:\\s*'(.+)',"));
        FUZZ_CHECK(form.appType == scraped(page, ".+appType\\s*:\\s*'(.+)',"));
        FUZZ_CHECK(form.bankId == scraped(page, ".+bankId\\s*:\\s*'(.+)',").trimmed());
        FUZZ_CHECK(form.createTime == scraped(page, ".+createTime\\s*:\\s*(.+),").trimmed());
    }
    // The confirmation is built from what the page gave.
    const NeteasePurchase::Outgoing confirm =
        NeteasePurchase::cashierConfirm(form, QStringLiteral("token"));
    FUZZ_CHECK(confirm.post);

    // "参与成功" with at least one character on each side.
    const int at = page.indexOf(QStringLiteral("参与成功"), 1);
    FUZZ_CHECK(NeteasePurchase::isSuccessPage(page) == (at >= 1 && at + 4 < page.size()));

    const NeteasePurchase::CartEntry entry = NeteasePurchase::readCartList(body);
    if (!entry.found)
        FUZZ_CHECK(entry.itemId.isEmpty() && entry.gid == 0);
    const NeteasePurchase::ConfirmedOrder order = NeteasePurchase::readOrderConfirm(body);
    FUZZ_CHECK(order.parsed || !order.hasResult);
    if (!order.hasResult)
        FUZZ_CHECK(order.cashierUrl.isEmpty());
    const YygPurchase::PayReply pay = YygPurchase::readPay(body);
    YygPurchase::stateMessage(pay.state);
    return 0;
}
