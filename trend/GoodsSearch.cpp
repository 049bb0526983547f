#include "trend/GoodsSearch.h"

#include "accounts/PlatformType.h"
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

QNetworkRequest searchRequest(int type, const QString &text)
{
    const HostRole role =
        type == PlatformType::Netease ? HostRole::VendorNeteaseData : HostRole::VendorYygApi;
    return Http::desktopRequest(
        HostRoles::url(role, QStringLiteral("/?goodsList&goodssname=") + Http::encodeTyped(text)));
}

SearchReply readSearch(int type, const QByteArray &body)
{
    SearchReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    reply.parserError = error.errorString();
    reply.parsed = error.error == QJsonParseError::NoError && document.isObject();
    const QJsonValue lists = document.object().value(QStringLiteral("Lists"));
    reply.usable = reply.parsed && lists.isArray();
    if (!reply.usable)
        return reply;
    const bool netease = type == PlatformType::Netease;
    for (const QJsonValue &value : lists.toArray()) {
        const QJsonObject item = value.toObject();
        Goods goods;
        goods.id = QString::number(
            Reply::integer64(item, netease ? QStringLiteral("goosID") : QStringLiteral("goodsID")));
        goods.name =
            item.value(netease ? QStringLiteral("goodsSname") : QStringLiteral("goodsSName"))
                .toString();
        reply.goods.append(goods);
    }
    return reply;
}

QString historyKey(int type)
{
    return QStringLiteral("query%1").arg(type);
}

QVector<Goods> loadHistory(int type)
{
    const QSettings history(kHistoryFile, QSettings::IniFormat);
    const QStringList entries = history.value(historyKey(type)).toString().split(QLatin1Char('|'));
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

bool addToHistory(int type, const Goods &goods)
{
    QSettings history(kHistoryFile, QSettings::IniFormat);
    const QString entry = goods.id + QLatin1Char(':') + goods.name;
    QString stored = history.value(historyKey(type)).toString();
    if (stored.contains(entry, Qt::CaseSensitive))
        return false;
    stored += entry + QLatin1Char('|');
    history.setValue(historyKey(type), stored);
    history.sync();
    return true;
}

} // namespace GoodsSearch
