/*
 * Remembers announced wins in an INI file: marking stores 1 under period plus goods ID, and a
 * missing key reads as empty text, so not announced.
 */
#include "trend/WinNotices.h"

#include <QSettings>

namespace WinNotices {

const QString kFileName = QStringLiteral("win.ini");

bool announced(const QString &period, const QString &goodsId)
{
    QSettings record(kFileName, QSettings::IniFormat);
    return record.value(period + goodsId).toString() == QLatin1String("1");
}

void markAnnounced(const QString &period, const QString &goodsId)
{
    QSettings record(kFileName, QSettings::IniFormat);
    record.setValue(period + goodsId, 1);
    record.sync();
}

} // namespace WinNotices
