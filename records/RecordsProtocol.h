#pragma once

#include "accounts/Platform.h"
#include "shell/core/HttpConventions.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QVector>

// What the record tabs send and how they read the answers: the vendor's draw
// list, the platforms' purchase and win lists, the vendor's sale-price store
// and the winners' ranking. Requests in, values out; no widgets and no network
// access of its own.
namespace RecordsProtocol {

// ---- record windows ----

// The Yyg member centre pages its lists by FIdx/EIdx, both bounds inclusive.
// Window k (from 0) of `size` records covers k*size+1 … (k+1)*size, so a chain
// of windows lists every record exactly once.
struct RecordWindow
{
    int first = 1;
    int last = 20;
};
constexpr int kWindowSize = 20;
RecordWindow recordWindow(int index, int size = kWindowSize);

// NetEase list pages hold ten records; `count` records need this many pages.
int pagesFor(int count);

// ---- draw history (vendor draw list) ----

// NetEase: port 60001 "/?goodsid=&num="; Yyg: port 60000 "/?goodsID=&num=";
// another platform gets a request without URL. Desktop headers.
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

// NetEase purchase records ("/user/duobaoRecord/get.do"). The purchase tab
// sends Referer and Host and asks region 4; the profit run asks its range's
// region with the desktop headers only.
QNetworkRequest neteasePurchasePage(int page, int uid, const QString &token, qint64 t);
QNetworkRequest neteaseProfitPage(int page, int uid, int region, const QString &token, qint64 t);
// NetEase wins ("/user/win/get.do"), desktop headers only.
QNetworkRequest neteaseWinPage(int page, int uid, const QString &token, qint64 t);

// Yyg purchase records of the last month (purchase tab) or of a date range
// (profit run); `now` is the current Unix time in seconds.
QNetworkRequest yygPurchaseWindow(const RecordWindow &window, qint64 now);
// Yyg counts its days in China time (UTC+8), whatever the zone of this machine: a date
// range ending on the local date would leave out the last hours' purchases.
QDate yygToday();
QNetworkRequest yygProfitWindow(const RecordWindow &window, const QDate &begin, const QDate &end,
                                qint64 now);
// Yyg wins of the last month on the mobile site.
QNetworkRequest yygWinWindow(const RecordWindow &window, qint64 now);

enum class ReplyKind
{
    NeteasePurchases,
    YygPurchases,
    NeteaseWins,
    YygWins,
    SalePrices,
    Other,
};
// First prefix the reply URL starts with, in this order: NetEase purchases,
// Yyg purchases, NetEase wins, Yyg wins, the sale-price store.
ReplyKind route(const QString &replyUrl);
// The table route() reads.
const QVector<Http::Route<ReplyKind>> &routes();

// One record of a platform list. Purchases and wins share the shape; each
// reader fills the members its list has.
struct Record
{
    QString goodsId;
    QString period;
    QString goodsName;
    QString count; // shares bought (NetEase "num" / "total", Yyg "buyNum")
    QString luckyCode;
    QString time; // "calcTime" / "winTime" / "codeRTime"
    QString userName;
    QString price;      // Yyg "codePrice"
    qint64 buyUnit = 0; // NetEase yuan per share
    int ownerId = 0;
};

struct RecordList
{
    bool parsed = false;
    bool usable = false;    // the members holding the list were there
    bool hasHolder = false; // "result" / "str" was there, whatever its type
    QVector<Record> records;
};
// NetEase: "result" object with a "list" array.
RecordList readNeteasePurchases(const QByteArray &body);
RecordList readNeteaseWins(const QByteArray &body);
// Yyg JSONP: "str" object with "listItems" (purchases; `usable` false without
// "str"), top-level "listItems" (wins).
RecordList readYygPurchases(const QByteArray &body);
RecordList readYygWins(const QByteArray &body);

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

// NetEase on port 16317, Yyg on 60017: "/?act=<ordering>&type=<period>&fidx=1&eidx=100".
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

// A winner's public home page: NetEase "/user/index.do?cid=", Yyg user home root.
QString rankingHomeUrl(Platform platform, const QString &linkId);

} // namespace RecordsProtocol
