/*
 * Builds the replies a loopback server gives to the record code and picks single parameters out of
 * the requests it received. A test makes records one by one, gathers them in a QJsonArray and
 * passes that array to a list builder, which wraps it in the platform's envelope: plain JSON for
 * NetEase, a callback call around the JSON for Yyg. For paged Yyg lists, the array is first cut to
 * the range the request names. The functions keep no state and are inline, so several test
 * programs can include them.
 */
#pragma once

// Platform and vendor replies in the shapes the record tabs read, and a look
// into the requests they sent.
#include "tests/support/TestHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace RecordFixtures {

const QByteArray kDesktopAgent =
    "User-Agent:Mozilla/5.0 (Windows NT 5.1) AppleWebKit/535.1 (KHTML, "
    "like Gecko) Chrome/14.0.835.202 Safari/535.1";
const QByteArray kYygAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
                             "Gecko) Chrome/51.0.2704.103 Safari/537.36";

// Percent-encoding is fully decoded before the value is returned. A key that is not in the query
// gives an empty string, which a caller's toInt() turns into 0.
inline QString queryValue(const RecordedRequest &request, const QString &key)
{
    return QUrlQuery(QString::fromUtf8(request.query())).queryItemValue(key, QUrl::FullyDecoded);
}

// One NetEase purchase or win record.
inline QJsonObject neteaseRecord(int gid, const QString &name, int period, int num, int unit = 1,
                                 int ownerId = 0)
{
    // The code's tail follows the period's last two digits: period 301 gives "1000001", period 310
    // gives "10000010". "num" and "total" carry the same count.
    return QJsonObject{{QStringLiteral("luckyCode"), QStringLiteral("100000%1").arg(period % 100)},
                       {QStringLiteral("period"), period},
                       {QStringLiteral("num"), num},
                       {QStringLiteral("total"), num},
                       {QStringLiteral("goods"), QJsonObject{{QStringLiteral("gname"), name},
                                                             {QStringLiteral("gid"), gid},
                                                             {QStringLiteral("buyUnit"), unit}}},
                       {QStringLiteral("ownerName"), QStringLiteral("someone")},
                       {QStringLiteral("ownerId"), ownerId},
                       {QStringLiteral("calcTime"), QStringLiteral("2026-12-01 10:00:00")},
                       {QStringLiteral("winTime"), QStringLiteral("2026-12-02 11:00:00")}};
}

inline QByteArray neteaseList(const QJsonArray &items)
{
    // An empty array still yields a "list" member, so a reader sees an empty list and not a
    // missing one.
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 0},
                                     {QStringLiteral("result"),
                                      QJsonObject{{QStringLiteral("list"), items}}}})
        .toJson(QJsonDocument::Compact);
}

// One Yyg member-centre record; every member a string, as the member centre writes them.
inline QJsonObject yygRecord(int goodsId, const QString &name, int period, int buyNum,
                             const QString &userName = QStringLiteral("someone"))
{
    // Numbers go out as text, so period 301 becomes "301" and a reader has to convert it. "goods"
    // is an empty object here; the goods' name and id stand beside it.
    return QJsonObject{{QStringLiteral("userName"), userName},
                       {QStringLiteral("codePeriod"), QString::number(period)},
                       {QStringLiteral("buyNum"), QString::number(buyNum)},
                       {QStringLiteral("goodsName"), name},
                       {QStringLiteral("goodsID"), QString::number(goodsId)},
                       {QStringLiteral("codeRTime"), QStringLiteral("2026-12-03 12:00:00")},
                       {QStringLiteral("codePrice"), QStringLiteral("5000.00")},
                       {QStringLiteral("goods"), QJsonObject{}}};
}

// The member centre's purchase list answers inside "str"; past the last record without it.
inline QByteArray yygPurchases(const QString &callback, const QJsonArray &items,
                               bool withStr = true)
{
    // Without "str" the reply is just {"code":0}. "totalCount" is the size of the array passed in,
    // so after a cut it counts the records of this reply.
    QJsonObject top{{QStringLiteral("code"), 0}};
    if (withStr)
        top.insert(QStringLiteral("str"),
                   QJsonObject{{QStringLiteral("listItems"), items},
                               {QStringLiteral("totalCount"), items.size()}});
    return callback.toUtf8() + '(' + QJsonDocument(top).toJson(QJsonDocument::Compact) + ')';
}

inline QByteArray yygWins(const QString &callback, const QJsonArray &items)
{
    // Unlike the purchase list, wins carry "listItems" at the top level, with no "str" around
    // them.
    const QJsonObject top{{QStringLiteral("code"), 0}, {QStringLiteral("listItems"), items}};
    return callback.toUtf8() + '(' + QJsonDocument(top).toJson(QJsonDocument::Compact) + ')';
}

// The Yyg records [FIdx, EIdx] (both inclusive, from 1) of `all`.
inline QJsonArray window(const QJsonArray &all, const RecordedRequest &request)
{
    // With 15 records, FIdx=11 and EIdx=20 give records 11 to 15, which are indexes 10 to 14. A
    // range that starts past the end gives an empty array. FIdx has to be at least 1, as i - 1 is
    // used as the index.
    const int first = queryValue(request, QStringLiteral("FIdx")).toInt();
    const int last = queryValue(request, QStringLiteral("EIdx")).toInt();
    QJsonArray part;
    for (int i = first; i <= last && i <= all.size(); ++i)
        part.append(all.at(i - 1));
    return part;
}

} // namespace RecordFixtures
