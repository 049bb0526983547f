// How long the trend window takes to read one NetEase watch reply (a 200 KB
// detail page, its five patterns, the matches near the end) plus one chart
// reply of 30 periods; and, in the same run, that the scanner's captures equal
// QRegExp's on a table of pages. Exits 1 when a capture differs.
//
// The goal is relative, so that it holds on a slow machine as on a fast one: the
// handling at most twice the floor of the work, timed in the same rounds, which
// is decoding the page from UTF-8 and one pass of a string search over it.
//
//   bench_trendreply [rounds=300]
#include "accounts/PlatformType.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/PageScanner.h"
#include "trend/TrendProtocol.h"
#include "trend/watch/NeteaseWatchSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

const QStringList kPatterns = {
    QStringLiteral(".+period\\s:\\s(.+),"),
    QStringLiteral(".+gname\\s*:\\s*'(.+)',"),
    QStringLiteral(".+<div\\s*class=\"m-detail-main-one-price\">总需人次(.+)</div>"),
    QStringLiteral(".+<div\\s*class=\"m-detail-main-one-remain\">剩余人次(.+)</div>"),
    QStringLiteral(".+totalTimes\\s*:\\s*(.+),"),
};

// A detail page of about 200 KB: markup, scripts and Chinese text, the values at the end.
QByteArray detailPage()
{
    QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                  "<title>一元夺宝 商品详情</title></head><body>\n");
    int i = 0;
    while (page.size() < 174000) {
        page += QStringLiteral(
                    "<div class=\"m-list-item\" data-id=\"%1\"><a href=\"/detail/%1.html\">"
                    "推荐商品 %1 号 限时夺宝</a><span class=\"price\">%2 人次</span></div>\n")
                    .arg(i)
                    .arg(i * 7 % 1000);
        ++i;
    }
    page += QStringLiteral("<div class=\"m-detail-main-one-price\">总需人次 5999</div>\n"
                           "<div class=\"m-detail-main-one-remain\">剩余人次 1234</div>\n"
                           "<script>var info = { period : 301234567, gname : 'Apple iPhone 7 "
                           "128G', totalTimes : 5999, cid : 1 };</script></body></html>");
    return page.toUtf8();
}

QByteArray chartReply()
{
    QStringList items;
    for (int i = 0; i < 30; ++i)
        items << QStringLiteral("{\"luckycode\":%1,\"period\":%2,\"luckyPos\":%3,\"cost\":%4,"
                                "\"nickname\":\"夺宝用户%5\",\"cid\":%6,\"totalTimes\":5999}")
                     .arg(10000001 + i * 97)
                     .arg(301234566 - i)
                     .arg(1 + i * 197 % 5999)
                     .arg(1 + i % 20)
                     .arg(i)
                     .arg(90000 + i);
    return (QStringLiteral("{\"Status\":0,\"Lists\":[") + items.join(QLatin1Char(',')) +
            QStringLiteral("]}"))
        .toUtf8();
}

QStringList comparisonPages(const QString &big)
{
    QStringList pages = {big, QStringLiteral("<html>no values here</html>"), QString(),
                         QStringLiteral("period : 1, gname : 'x', totalTimes : 3,")};
    QString many;
    for (int i = 0; i < 2000; ++i)
        many += QStringLiteral("<i>period : %1, gname : '商品%1', totalTimes : %1 ,</i>"
                               "<div class=\"m-detail-main-one-price\">总需人次%1</div>\n")
                    .arg(i);
    pages << many;
    pages << big.left(big.size() - 60); // cut before the last suffix
    return pages;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    QTextStream out(stdout);

    const QByteArray page = detailPage();
    const QByteArray chart = chartReply();

    // Captures against QRegExp, pattern by pattern and all five in one walk (as the
    // watch reply is read), page by page.
    int compared = 0;
    const PageScanner together(kPatterns);
    for (const QString &text : comparisonPages(QString::fromUtf8(page))) {
        const QStringList walked = together.captures(text);
        for (int i = 0; i < kPatterns.size(); ++i) {
            ++compared;
            if (walked.at(i) != Reply::scrapeExact(text, kPatterns.at(i))) {
                out << "capture in one walk differs for " << kPatterns.at(i) << "\n";
                return 1;
            }
        }
        for (const QString &pattern : kPatterns) {
            const PageScanner scanner(pattern);
            const QString fast = scanner.capture(text);
            const QString slow = Reply::scrapeExact(text, pattern);
            ++compared;
            if (!scanner.isFast() || fast != slow) {
                out << "capture differs for " << pattern << ": [" << fast.left(60) << "] vs ["
                    << slow.left(60) << "]\n";
                return 1;
            }
        }
    }

    std::vector<double> handling;
    std::vector<double> floorMs;
    std::vector<double> regexp;
    // Not on the page: the search walks all of it.
    const QString absent = QStringLiteral("m-detail-main-one-absent");
    int sink = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QString decoded = QString::fromUtf8(page);
        sink += decoded.indexOf(absent);
        floorMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        const NeteaseWatch::WatchPage watch = NeteaseWatch::readWatchPage(Reply::text(page));
        const TrendProtocol::ChartReply periods =
            TrendProtocol::readChart(Platform::Netease, chart);
        std::array<int, 5> zones{};
        const int total = watch.totalTimes.trimmed().toInt();
        for (const TrendProtocol::ChartPeriod &period : periods.periods) {
            TrendProtocol::countZone(zones, period.luckyPos, total);
            sink += TrendProtocol::categoryLabel(period.period).size();
        }
        handling.push_back(timer.nsecsElapsed() / 1e6);
        sink += watch.period.size() + zones[0];

        if (r < 20) { // QRegExp alone is slow: a few rounds tell its cost
            const QString text = Reply::text(page);
            timer.restart();
            for (const QString &pattern : kPatterns)
                sink += Reply::scrapeExact(text, pattern).size();
            regexp.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    const auto minmax = std::minmax_element(handling.begin(), handling.end());
    std::vector<double> sorted = handling;
    std::sort(sorted.begin(), sorted.end());
    out << "page " << page.size() / 1024 << " KB, chart " << chart.size() << " bytes, " << rounds
        << " rounds\n";
    out << "captures equal to QRegExp: " << compared << " of " << compared << "\n";
    out << "watch + chart handling: median " << median(handling) << " ms, p10 "
        << sorted.at(sorted.size() / 10) << " ms, p90 " << sorted.at(sorted.size() * 9 / 10)
        << " ms, min " << *minmax.first << " ms, max " << *minmax.second << " ms\n";
    const double handled = median(handling), least = median(floorMs), slow = median(regexp);
    const double overFloor = handled / least;
    out << "floor, UTF-8 decoding and one search pass: median " << least << " ms\n";
    out << "QRegExp, the five patterns alone: median " << slow << " ms\n";
    out << "handling / floor " << QString::number(overFloor, 'f', 2) << ", handling / QRegExp 1/"
        << QString::number(slow / handled, 'f', 0) << "\n";
    // Machine-readable lines for scripts/bench (the captures were checked above).
    out << "RESULT captures_equal_to_qregexp=" << compared << "/" << compared
        << " goal=all met=yes\n";
    out << "RESULT watch_chart_median_ms=" << QString::number(handled, 'f', 3)
        << " goal=report met=n/a\n";
    out << "RESULT floor_decode_search_median_ms=" << QString::number(least, 'f', 3)
        << " goal=report met=n/a\n";
    out << "RESULT watch_chart_over_floor=" << QString::number(overFloor, 'f', 2)
        << " goal=<=2 met=" << (overFloor <= 2.0 ? "yes" : "no") << "\n";
    out << "RESULT watch_chart_over_qregexp=1/" << QString::number(slow / handled, 'f', 0)
        << " goal=report met=n/a\n";
    return sink == -1 ? 2 : 0;
}
