#include "trend/PurchaseChain.h"

#include "trend/purchase/NeteasePurchaseChain.h"
#include "trend/purchase/YygPurchaseChain.h"

// The extern declaration in the header gives this const external linkage; without that include it
// would be private to one source file.
const QString kUnknownOutcome = QStringLiteral("结果未知，请查看购买记录");

ChainStart PurchaseChain::start(Platform platform, PlatformSession &session,
                                const PurchaseOrder &order)
{
    switch (platform) {
    case Platform::Netease:
        return NeteaseChain::start(session, order);
    case Platform::Yyg:
        return YygChain::start(session, order);
    }
    return ChainStart();
}

// Leaves m_expected alone, so expected() still names the last step after the end; only finished
// tells that the chain is over.
ChainStep PurchaseChain::end(PurchaseOutcome::Kind kind, const QString &message, int state)
{
    ChainStep step;
    step.finished = true;
    step.outcome.kind = kind;
    step.outcome.message = message;
    step.outcome.state = state;
    return step;
}
