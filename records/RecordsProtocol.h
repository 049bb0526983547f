#pragma once

#include "accounts/Platform.h"
#include "shell/core/HttpConventions.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QVector>

// What the record tabs send and how they read the answers, where the platforms
// share it: the vendor's draw list, the shape of a purchase or win list and its
// routing, the vendor's sale-price store and the winners' ranking. Each platform's
// own list requests and readers sit beside its RecordSource (records/source/).
// Requests in, values out; no widgets and no network access of its own.
namespace RecordsProtocol {

// ---- draw history (vendor draw list) ----

// "/?<goods id parameter>=&num=" on the platform's data host (both from its
// descriptor); a platform without one gets a request without URL. Desktop headers.
QNetworkRequest historyRequest(Platform platform, const QString &goodsId, int count);

struct DrawRow
{
    QString period;
    QString winner;   // "正在开奖..." while the draw runs
    QString buyCount; // empty while the draw runs
    QString luckyCode;
    QString position;
    bool pending = false;
    int total = 0; // the period's shares; 0 when the list does not carry them
};

struct HistoryReply
{
    bool parsed = false;
    bool hasLists = false; // false: the vendor knows no such goods
    QVector<DrawRow> rows; // in the reply's order
};
HistoryReply readHistory(Platform platform, const QByteArray &body);

// ---- platform record lists ----

// The step a reply belongs to. Each platform's rows come from its RecordSource;
// route() tries them in their order, then the shared rows (the sale-price store).
enum class ReplyKind
{
    Purchases,
    Wins,
    SalePrices,
    Other,
};
ReplyKind route(const QString &replyUrl, const QVector<Http::Route<ReplyKind>> &platformRows);
// The rows every platform's jobs route with, after their own.
const QVector<Http::Route<ReplyKind>> &sharedRoutes();

// One record of a platform list. Purchases and wins share the shape; each
// reader fills the members its list has.
struct Record
{
    QString goodsId;
    QString period;
    QString goodsName;
    QString count; // shares bought
    QString luckyCode;
    QString time; // of the draw or the win, as the list writes it
    QString userName;
    QString price;      // the goods' price, where the list gives it
    qint64 buyUnit = 0; // yuan per share, where the list gives it
    int ownerId = 0;    // the buyer's id, where the list gives it
};

struct RecordList
{
    bool parsed = false;
    bool usable = false;    // the members holding the list were there
    bool hasHolder = false; // the member holding the list was there, whatever its type
    QVector<Record> records;
};
// The list array under `holder` (a member of `top`), and in `into` whether both were
// there.
QJsonArray listUnder(const QJsonObject &top, const QString &holder, const QString &list,
                     RecordList *into);

// ---- sale prices (vendor act=rec) ----

QString salePriceUrl();
QNetworkRequest salePriceRequest();
// Reading: "type=…&token=…".
QByteArray salePriceReadBody(Platform platform, const QString &token);
// Storing: the whole table as compact JSON, sent raw as the store reads it.
// Only goods ids in decimal with numbers as prices go: no other entry is a
// price, and such JSON needs no encoding in a form.
QByteArray salePriceWriteBody(Platform platform, const QString &token, const QJsonObject &table);

struct SalePrices
{
    bool hasInfo = false;
    bool hasTable = false; // "info" was JSON text of an object: what the store holds
    QJsonObject table;     // empty when "info" is not JSON text of an object
    QString info;          // the text as sent
};
SalePrices readSalePrices(const QByteArray &body);

// ---- ranking ----

// "/?act=<ordering>&type=<period>&fidx=1&eidx=100" on the platform's ranking host.
QNetworkRequest rankingRequest(Platform platform, const QString &ordering, const QString &period);

struct RankRow
{
    int top = 0;
    QString winner;
    int luckyTimes = 0;
    qint64 luckyAmount = 0; // given as text holding an integer
    QString linkId;
};

struct RankingReply
{
    bool usable = false; // "Status" and a "Lists" array
    QVector<RankRow> rows;
};
RankingReply readRanking(Platform platform, const QByteArray &body);

// A winner's public home page: the platform's user home path followed by the link id.
QString rankingHomeUrl(Platform platform, const QString &linkId);

} // namespace RecordsProtocol
