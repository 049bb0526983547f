#pragma once

#include "accounts/Platform.h"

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
QNetworkRequest searchRequest(Platform platform, const QString &text);

struct SearchReply
{
    bool parsed = false;
    QString parserError;
    bool usable = false; // "Lists" was an array
    QVector<Goods> goods;
};
// NetEase answers "goosID" and "goodsSname", Yyg "goodsID" and "goodsSName".
SearchReply readSearch(Platform platform, const QByteArray &body);

// ---- history.ini ----

// The key of a platform in the general section: "query1", "query2".
QString historyKey(Platform platform);
// The entries "id:name|" in the order first picked, each split at its first ":"
// (a name may hold more). An entry without ":" (a hand-edited file) is shown with
// an empty name.
QVector<Goods> loadHistory(Platform platform);
// Adds "id:name|" unless the stored text already holds "id:name" anywhere;
// true when it was added. The file is written at once.
bool addToHistory(Platform platform, const Goods &goods);

} // namespace GoodsSearch
