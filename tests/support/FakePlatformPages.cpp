/*
 * Fills fixed HTML and JSON templates with the numbers and names a test passes in, and returns
 * them as UTF-8 bytes ready to serve as a reply body. Nothing is kept between calls, so a test
 * shows progress by asking for a new page with other counts. The detail page states its total
 * twice, in the script and in a visible block, while the draw lists join one object per row in the
 * order given.
 */
#include "tests/support/FakePlatformPages.h"

#include <QStringList>

namespace FakePages {

QByteArray neteaseDetail(const QString &period, const QString &total, const QString &remaining)
{
    // The padding keeps the script past the first read of a real page.
    QString page = QStringLiteral("<html><head><title>商品详情</title></head><body>\n") +
                   QString(2000, QLatin1Char(' ')) +
                   QStringLiteral("<script>var info = { period : %1, gname : '苹果手机', "
                                  "totalTimes : %2, x : 0 };</script>\n")
                       .arg(period, total);
    // An empty total still leaves the script above in place, with nothing after "totalTimes :".
    if (!total.isEmpty()) {
        page +=
            QStringLiteral("<div class=\"m-detail-main-one-price\">总需人次%1</div>\n").arg(total);
        // Nested, so a remaining count given without a total is dropped.
        if (!remaining.isEmpty())
            page += QStringLiteral("<div class=\"m-detail-main-one-remain\">剩余人次%1</div>\n")
                        .arg(remaining);
    }
    return (page + QStringLiteral("</body></html>")).toUtf8();
}

// Numbers are never empty text, so this form writes both count blocks, even for 0.
QByteArray neteaseDetail(qint64 period, int total, int remaining)
{
    return neteaseDetail(QString::number(period), QString::number(total),
                         QString::number(remaining));
}

// The reply ends in a semicolon after the closing brace, so the body as a whole is not plain JSON.
QByteArray yygWatch(int period, int total, int sold, int codeId)
{
    return QStringLiteral("{\"listItems\":[{\"codePeriod\":\"%1\",\"codeQuantity\":\"%2\","
                          "\"codeSales\":\"%3\",\"codeID\":\"%4\"}]};")
        .arg(period)
        .arg(total)
        .arg(sold)
        .arg(codeId)
        .toUtf8();
}

QByteArray neteaseDraws(const QList<Draw> &rows)
{
    QStringList items;
    // The lucky code is derived from the position: 37 gives 10000037, while 0, a draw still
    // running, gives code 0 instead of 10000000.
    for (const Draw &row : rows)
        items << QStringLiteral("{\"luckycode\":%1,\"period\":%2,\"luckyPos\":%3,\"cost\":4,"
                                "\"nickname\":\"%4\"}")
                     .arg(std::get<2>(row) ? 10000000 + std::get<2>(row) : 0)
                     .arg(std::get<0>(row))
                     .arg(std::get<2>(row))
                     .arg(std::get<1>(row));
    return (QStringLiteral("{\"Status\":0,\"Lists\":[") + items.join(QLatin1Char(',')) +
            QStringLiteral("]}"))
        .toUtf8();
}

QByteArray yygDraws(const QList<Draw> &rows, int total)
{
    QStringList items;
    // Same code rule as in neteaseDraws(); the one total is repeated as codePrice in each row.
    for (const Draw &row : rows)
        items << QStringLiteral("{\"codeRNO\":%1,\"codePeriod\":%2,\"luckyPos\":%3,\"buyNum\":3,"
                                "\"userName\":\"%4\",\"codePrice\":%5}")
                     .arg(std::get<2>(row) ? 10000000 + std::get<2>(row) : 0)
                     .arg(std::get<0>(row))
                     .arg(std::get<2>(row))
                     .arg(std::get<1>(row))
                     .arg(total);
    return (QStringLiteral("{\"Status\":0,\"Lists\":[") + items.join(QLatin1Char(',')) +
            QStringLiteral("]}"))
        .toUtf8();
}

} // namespace FakePages
