#pragma once

// What Mirasim's admin listener says about goods, periods and purchases, for the
// end-to-end checks of rules and the backtest against its records.
#include "tests/support/MirasimProcess.h"
#include "trend/Backtest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace MirasimRecords {

// The goods of one-yuan shares with the most shares per period.
inline qint64 largestGoods(const MirasimProcess &sim, int type)
{
    QJsonObject best;
    for (const QJsonValue &value : MirasimProcess::listOf(
             sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)))) {
        const QJsonObject goods = value.toObject();
        if (MirasimProcess::number(goods.value(QStringLiteral("unit"))) > 1)
            continue;
        if (best.isEmpty() || MirasimProcess::number(goods.value(QStringLiteral("total"))) >
                                  MirasimProcess::number(best.value(QStringLiteral("total"))))
            best = goods;
    }
    return MirasimProcess::number(best.value(QStringLiteral("id")));
}

inline qint64 uidOf(const MirasimProcess &sim, int type, const QString &account)
{
    for (const QJsonValue &value : MirasimProcess::listOf(
             sim.adminGet(QStringLiteral("/admin/accounts?platform=%1").arg(type)))) {
        if (value.toObject().value(QStringLiteral("account")).toString() == account)
            return MirasimProcess::number(value.toObject().value(QStringLiteral("uid")));
    }
    return 0;
}

// Every period of the goods by its number; `state` -1 for all.
inline QMap<qint64, QJsonObject> periodsOf(const MirasimProcess &sim, int type, qint64 goods,
                                           int state = -1)
{
    QMap<qint64, QJsonObject> periods;
    QString query = QStringLiteral("/admin/periods?goods=%1&platform=%2").arg(goods).arg(type);
    if (state >= 0)
        query += QStringLiteral("&state=%1").arg(state);
    for (const QJsonValue &value : MirasimProcess::listOf(sim.adminGet(query))) {
        const QJsonObject period = value.toObject();
        periods.insert(MirasimProcess::number(period.value(QStringLiteral("period"))), period);
    }
    return periods;
}

// A drawn period as Mirasim drew it: its total and winning position.
inline Backtest::DrawnPeriod drawnAsRecorded(qint64 number, const QJsonObject &period)
{
    return {QString::number(number),
            int(MirasimProcess::number(period.value(QStringLiteral("total")))),
            int(MirasimProcess::number(period.value(QStringLiteral("luckyPos")))), 0};
}

struct Purchase
{
    int firstPos = 0; // 1-based
    int count = 0;
    qint64 boughtMs = 0;
};

// The purchases of one platform user in a period (by its row), by position.
inline QVector<Purchase> purchasesOf(const MirasimProcess &sim, qint64 periodRow, qint64 uid)
{
    QVector<Purchase> mine;
    for (const QJsonValue &value : MirasimProcess::listOf(
             sim.adminGet(QStringLiteral("/admin/purchases?period=%1").arg(periodRow)))) {
        const QJsonObject p = value.toObject();
        if (MirasimProcess::number(p.value(QStringLiteral("uid"))) == uid)
            mine.append({int(MirasimProcess::number(p.value(QStringLiteral("firstPos")))),
                         int(MirasimProcess::number(p.value(QStringLiteral("count")))),
                         MirasimProcess::number(p.value(QStringLiteral("boughtMs")))});
    }
    return mine;
}

} // namespace MirasimRecords
