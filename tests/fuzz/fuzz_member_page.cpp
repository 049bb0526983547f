// The balance readers of the trend window: the Yyg mobile member page (balance
// and 福分 scraped from it), the NetEase balance and red-packet replies and the
// goods name from the Yyg data service.
#include "FuzzSupport.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/TrendProtocol.h"
#include "trend/watch/NeteaseWatchSource.h"
#include "trend/watch/YygWatchSource.h"

FUZZ_STARTS_QT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    const QString page = Reply::text(body);

    const YygWatch::Member member = YygWatch::readMember(page);
    if (page.size() <= 64 * 1024) { // QRegExp is slow on big pages
        const QString balance = Reply::scrapeExact(
            page, QStringLiteral(".+<li>余额 <span class=\"orange\">￥(.+)</span>"));
        const QString bonus = Reply::scrapeExact(
            page, QStringLiteral(".+<li>可用福分 <span class=\"orange\">(.+)</span></li>"));
        // A value read is one the page holds; one it lacks is never made up.
        FUZZ_CHECK(!member.balance || !balance.isEmpty());
        FUZZ_CHECK(!member.bonus || !bonus.isEmpty());
    }

    const NeteaseWatch::Amount money = NeteaseWatch::readMoney(body);
    const NeteaseWatch::Amount packets = NeteaseWatch::readRedPackets(body);
    FUZZ_CHECK(money.ok == packets.ok); // both need the same code 0
    if (!money.ok)
        FUZZ_CHECK(money.value == 0 && packets.value == 0);

    const TrendProtocol::GoodsName name = TrendProtocol::readGoodsName(body);
    if (!name.found)
        FUZZ_CHECK(name.name.isEmpty());
    return 0;
}
