#pragma once

#include <QString>

// The wins already announced, in "win.ini" beside config.ini, so each win of a
// sub-account is announced once, in this run and the next. A key is the period
// followed by the goods ID, as earlier versions wrote it.
namespace WinNotices {

extern const QString kFileName; // "win.ini"

bool announced(const QString &period, const QString &goodsId);
void markAnnounced(const QString &period, const QString &goodsId);

} // namespace WinNotices
