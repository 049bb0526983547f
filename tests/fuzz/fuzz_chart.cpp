// The vendor's draw lists: the chart reply the trend window draws (read for both
// platforms, then counted into zones and labelled as the tracker does), the
// draw history table of the record tabs, and the goods search list.
#include "FuzzSupport.h"
#include "accounts/PlatformType.h"
#include "records/RecordsProtocol.h"
#include "trend/GoodsSearch.h"
#include "trend/TrendProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

FUZZ_STARTS_QT

namespace {

// How many elements "Lists" holds when it is an array of a JSON object; -1 otherwise.
int listCount(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue lists = doc.object().value(QStringLiteral("Lists"));
    return doc.isObject() && lists.isArray() ? lists.toArray().size() : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    const int count = listCount(body);

    for (const Platform platform : allPlatforms()) {
        const int type = typeOf(platform);
        const TrendProtocol::ChartReply chart = TrendProtocol::readChart(platform, body);
        FUZZ_CHECK(chart.isArray == (count >= 0));
        FUZZ_CHECK(chart.periods.size() == qMax(count, 0));
        std::array<int, 5> zones{};
        int counted = 0;
        for (const TrendProtocol::ChartPeriod &period : chart.periods) {
            if (!period.drawing) {
                // NetEase's total comes from the watch page; any number may stand there.
                const int total = type == PlatformType::Yyg ? period.total : period.period.toInt();
                const int before = zones[0] + zones[1] + zones[2] + zones[3] + zones[4];
                TrendProtocol::countZone(zones, period.luckyPos, total);
                counted += zones[0] + zones[1] + zones[2] + zones[3] + zones[4] - before;
            } else {
                FUZZ_CHECK(period.winner == TrendProtocol::kDrawing && period.buyCount.isEmpty());
            }
            FUZZ_CHECK(TrendProtocol::categoryLabel(period.period).size() >= 6);
            TrendProtocol::statusLine(period);
        }
        FUZZ_CHECK(counted <= chart.periods.size());

        const RecordsProtocol::HistoryReply history = RecordsProtocol::readHistory(platform, body);
        FUZZ_CHECK(history.rows.size() == qMax(count, 0));
        FUZZ_CHECK(!history.hasLists || history.parsed);

        const GoodsSearch::SearchReply search = GoodsSearch::readSearch(platform, body);
        FUZZ_CHECK(search.usable == (count >= 0));
        FUZZ_CHECK(search.goods.size() <= qMax(count, 0));
    }
    return 0;
}
