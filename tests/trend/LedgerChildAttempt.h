#pragma once

#include "trend/LedgerStore.h"

// The attempts the kill test's child writes: every value follows from the id, so the
// parent can tell a whole row from a torn one.
namespace LedgerChild {

inline LedgerAttempt withId(qint64 id)
{
    LedgerAttempt a;
    a.id = id;
    a.vendorUser = QStringLiteral("13800000000");
    a.account = QStringLiteral("小号%1").arg(id % 3);
    a.platform = 1 + int(id % 2);
    a.goodsId = QString::number(1000 + id * 7);
    a.goodsName = QStringLiteral("商品%1").arg(id);
    a.period = int(300000 + id);
    a.quantity = int(1 + id % 50);
    a.rule = int(id % 6);
    a.ruleLow = int(id % 100);
    a.ruleHigh = int(id % 100 + 10);
    a.soldAtTrigger = int(id % 100 + 5);
    a.triggeredMs = 1800000000000 + id * 1000;
    a.firstRequestMs = a.triggeredMs + 3;
    return a;
}

inline void settle(LedgerAttempt &a)
{
    a.outcome = LedgerAttempt::Outcome::Refused;
    a.outcomeMs = a.triggeredMs + 250;
    a.platformState = int(a.id % 7);
    a.outcomeText = QStringLiteral("拒绝%1").arg(a.id);
}

} // namespace LedgerChild
