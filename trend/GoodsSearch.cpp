/*
 * Turns a search text into a request, the answer into goods, and a picked goods into an entry of
 * the platform's history. The functions keep no state: the caller sends the request and passes the
 * body back with the same platform, because the key names in the reply depend on it. loadHistory
 * and addToHistory meet only in the file, so both must keep to the same key and the same entry
 * form.
 */
#include "trend/GoodsSearch.h"

#include "accounts/Platform.h"
#include "shell/core/HostRoles.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>

namespace GoodsSearch {

namespace {

const QString kHistoryFile = QStringLiteral("history.ini");

} // namespace

QNetworkRequest searchRequest(Platform platform, const QString &text)
{
    return Http::desktopRequest(
        HostRoles::url(platformInfo(platform).dataRole,
                       QStringLiteral("/?goodsList&goodssname=") + Http::encodeTyped(text)));
}

SearchReply readSearch(Platform platform, const QByteArray &body)
{
    SearchReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    reply.parserError = error.errorString();
    reply.parsed = error.error == QJsonParseError::NoError && document.isObject();
    // A body that is no JSON object gives an empty object here, so the lookup yields undefined
    // rather than failing. "{}" is parsed but not usable; {"Lists":[]} is usable with no goods.
    const QJsonValue lists = document.object().value(QStringLiteral("Lists"));
    reply.usable = reply.parsed && lists.isArray();
    if (!reply.usable)
        return reply;
    const PlatformInfo &info = platformInfo(platform);
    for (const QJsonValue &value : lists.toArray()) {
        const QJsonObject item = value.toObject();
        Goods goods;
        goods.id = QString::number(Reply::integer64(item, info.searchIdKey));
        goods.name = item.value(info.searchNameKey).toString();
        reply.goods.append(goods);
    }
    return reply;
}

QString historyKey(Platform platform)
{
    return QStringLiteral("query%1").arg(typeOf(platform));
}

QVector<Goods> loadHistory(Platform platform)
{
    const QSettings history(kHistoryFile, QSettings::IniFormat);
    // An absent key gives one empty piece and the loop does not run; "12:a|13:b:c|" gives three
    // pieces, of which the loop reads two, the second as id "13" and name "b:c".
    const QStringList entries =
        history.value(historyKey(platform)).toString().split(QLatin1Char('|'));
    QVector<Goods> goods;
    // The last piece is the empty text after the final "|".
    for (int i = 0; i + 1 < entries.size(); ++i) {
        // The id holds no ":", the name may: only the first one separates them.
        const QString &entry = entries.at(i);
        const int colon = entry.indexOf(QLatin1Char(':'));
        const Goods item{colon < 0 ? entry : entry.left(colon),
                         colon < 0 ? QString() : entry.mid(colon + 1)};
        qDebug().noquote() << "history:" << item.id << item.name;
        goods.append(item);
    }
    return goods;
}

bool addToHistory(Platform platform, const Goods &goods)
{
    QSettings history(kHistoryFile, QSettings::IniFormat);
    const QString entry = goods.id + QLatin1Char(':') + goods.name;
    QString stored = history.value(historyKey(platform)).toString();
    if (stored.contains(entry, Qt::CaseSensitive))
        return false;
    // The closing "|" belongs to the entry: loadHistory drops whatever follows the last one.
    stored += entry + QLatin1Char('|');
    history.setValue(historyKey(platform), stored);
    history.sync();
    return true;
}

} // namespace GoodsSearch
