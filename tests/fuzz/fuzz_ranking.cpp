// The winners' ranking of either platform and the home page link of each row.
#include "FuzzSupport.h"
#include "accounts/PlatformType.h"
#include "records/RecordsProtocol.h"

FUZZ_STARTS_QT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    for (const Platform platform : allPlatforms()) {
        const RecordsProtocol::RankingReply ranking = RecordsProtocol::readRanking(platform, body);
        if (!ranking.usable)
            FUZZ_CHECK(ranking.rows.isEmpty());
        for (const RecordsProtocol::RankRow &row : ranking.rows) {
            // The link is a number written out, never page text.
            bool number = false;
            row.linkId.toLongLong(&number);
            FUZZ_CHECK(number);
            FUZZ_CHECK(RecordsProtocol::rankingHomeUrl(platform, row.linkId).endsWith(row.linkId));
        }
    }
    return 0;
}
