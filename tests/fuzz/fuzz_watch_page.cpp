// The watch replies: the NetEase detail page (five values scraped from it), the
// Yyg period list (JSON followed by one character) and the redirect that says
// NetEase knows no such goods. Each NetEase value must be what QRegExp's
// minimal whole-text match captures with the page's pattern.
//
// Input: the reply body; after the first zero byte, the Location of a redirect.
#include "FuzzSupport.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/watch/NeteaseWatchSource.h"
#include "trend/watch/YygWatchSource.h"

FUZZ_STARTS_QT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const auto [body, location] = Fuzz::halves(input);

    const QString page = Reply::text(body);
    const NeteaseWatch::WatchPage watch = NeteaseWatch::readWatchPage(page);
    if (page.size() <= 64 * 1024) { // QRegExp is slow on big pages
        FUZZ_CHECK(watch.period ==
                   Reply::scrapeExact(page, QStringLiteral(".+period\\s:\\s(.+),")));
        FUZZ_CHECK(watch.goodsName ==
                   Reply::scrapeExact(page, QStringLiteral(".+gname\\s*:\\s*'(.+)',")));
        FUZZ_CHECK(watch.total ==
                   Reply::scrapeExact(page, QStringLiteral(".+<div\\s*class=\"m-detail-main-one-"
                                                           "price\">总需人次(.+)</div>")));
        FUZZ_CHECK(watch.remaining ==
                   Reply::scrapeExact(page, QStringLiteral(".+<div\\s*class=\"m-detail-main-one-"
                                                           "remain\">剩余人次(.+)</div>")));
        FUZZ_CHECK(watch.totalTimes ==
                   Reply::scrapeExact(page, QStringLiteral(".+totalTimes\\s*:\\s*(.+),")));
    }

    const YygWatch::PeriodList yyg = YygWatch::readPeriodList(body);
    if (!yyg.parsed)
        FUZZ_CHECK(!yyg.hasList && yyg.empty);
    if (!yyg.hasList || yyg.empty)
        FUZZ_CHECK(yyg.period == 0 && yyg.total == 0 && yyg.sold == 0 && yyg.codeId == 0);

    const QString replyUrl = NeteaseWatch::watchRequest(QStringLiteral("1")).url().toString();
    NeteaseWatch::isUnknownGoodsRedirect(replyUrl, Reply::text(location));
    return 0;
}
