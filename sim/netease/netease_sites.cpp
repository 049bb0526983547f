// NetEase platform sites: passport (sign-in, picture code), main and mobile web (profile,
// detail pages, balance, records) and the purchase chain, one file per page family.
#include "core/context.h"
#include "netease/netease_state.h"
#include "platform_sites.h"
#include "world/platform_faults.h"

#include <memory>

namespace sim {

void installNeteasePassport(NeteaseState &state);
void installNeteaseWeb(NeteaseState &state);
void installNeteaseCart(NeteaseState &state);

void installNeteaseSites(SimContext &ctx)
{
    // The handlers keep a reference to the state for the life of the process.
    static std::unique_ptr<NeteaseState> state;
    state = std::make_unique<NeteaseState>(ctx);
    installNeteasePassport(*state);
    installNeteaseWeb(*state);
    installNeteaseCart(*state);
    ctx.afterReset.push_back([] { state->clear(); });
    installFaults(ctx,
                  {Listener::NeteaseWeb, Listener::NeteaseMobileWeb, Listener::NeteasePassport},
                  {"/cart/get.do", "/antiaddi/inf/check.do", "/cart/update.do", "/cart/submit.do",
                   "/newpay/order/info.do", "/newpay/order/confirm.do", "/cashier/pay.do",
                   "/cashier/order/info.do", "/cashier/order/confirm.do"},
                  ctx.base(Listener::NeteasePassport) + "/webzj/login.html?product=mail163");
}

} // namespace sim
