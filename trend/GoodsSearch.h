#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QVector>

// The goods search: the vendor's goods list by name for each platform, and the
// per-platform history of picked goods in "history.ini". Requests in, values
// out; the search window shows and forwards.
namespace GoodsSearch {

struct Goods
{
    QString id;
    QString name;
};

// NetEase: port 60001, Yyg: port 60000, "/?goodsList&goodssname=" + the text
// percent-encoded; desktop headers.
QNetworkRequest searchRequest(int type, const QString &text);

struct SearchReply
{
    bool parsed = false;
    QString parserError;
    bool usable = false; // "Lists" was an array
    QVector<Goods> goods;
};
// NetEase answers "goosID" and "goodsSname", Yyg "goodsID" and "goodsSName".
SearchReply readSearch(int type, const QByteArray &body);

// ---- history.ini ----

// The key of a platform in the general section: "query1", "query2".
QString historyKey(int type);
// The entries "id:name|" in the order first picked, each split at its first ":"
// (a name may hold more). An entry without ":" (a hand-edited file) is shown with
// an empty name.
QVector<Goods> loadHistory(int type);
// Adds "id:name|" unless the stored text already holds "id:name" anywhere;
// true when it was added. The file is written at once.
bool addToHistory(int type, const Goods &goods);

} // namespace GoodsSearch
