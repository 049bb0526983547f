#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// The vendor's notice feed: one list of notices, each a title, a link and a
// type (2 marks a system notice that also goes to the tray).
namespace NoticeFeed {

constexpr int kSystemNoticeType = 2;

struct Notice
{
    QString title;
    QString link;
    int type = 0;
};

// VendorNewsApi "/notice.php".
QString url();

// The "list" of a notice reply; ok is false when the body is not a JSON
// object or has no "list" member.
QJsonArray readList(const QByteArray &body, bool *ok);

// The notice at a position; an element that is not an object (or a position
// outside the list) gives an empty notice.
Notice noticeAt(const QJsonArray &notices, int index);

// The position after index, back to 0 at the end of the list.
int nextIndex(int index, int size);

// Only plain "http://" links are opened from the notice line.
bool isOpenableLink(const QString &link);

} // namespace NoticeFeed
