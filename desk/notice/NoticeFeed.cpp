/*
 * Turns the body of a notice reply into Notice values and does the index arithmetic for rotating
 * through them. The functions keep no state; the caller holds the list and the position.
 */
#include "desk/notice/NoticeFeed.h"

#include "shell/core/HostRoles.h"
#include "shell/core/ReplyDecoding.h"

#include <QJsonObject>

namespace NoticeFeed {

QString url()
{
    return HostRoles::url(HostRole::VendorNewsApi, QStringLiteral("/notice.php"));
}

QJsonArray readList(const QByteArray &body, bool *ok)
{
    bool parsed = false;
    const QJsonObject object = Reply::parseObject(body, &parsed);
    *ok = parsed && object.contains(QLatin1String("list"));
    // A "list" that is not an array still leaves ok true and yields an empty array.
    return *ok ? object.value(QLatin1String("list")).toArray() : QJsonArray();
}

Notice noticeAt(const QJsonArray &notices, int index)
{
    Notice notice;
    if (index < 0 || index >= notices.size() || !notices.at(index).isObject())
        return notice;
    const QJsonObject object = notices.at(index).toObject();
    notice.title = Reply::string(object, QStringLiteral("title"));
    notice.link = Reply::string(object, QStringLiteral("link"));
    notice.type = Reply::integer(object, QStringLiteral("type"));
    return notice;
}

int nextIndex(int index, int size)
{
    // With size 3, index 1 gives 2 and index 2 wraps to 0.
    const int next = index + 1;
    return next >= size ? 0 : next;
}

bool isOpenableLink(const QString &link)
{
    return link.startsWith(QLatin1String("http://"), Qt::CaseSensitive);
}

} // namespace NoticeFeed
