// Yyg platform sites: passport, login info, WeChat-site watch, member centre, mobile
// site, user homes, face images, cart and trade, one file per family.
#include "core/context.h"
#include "platform_sites.h"
#include "world/platform_faults.h"
#include "yyg/yyg_state.h"

#include <memory>

namespace sim {

void installYygPassport(YygState &state);
void installYygApi(YygState &state);
void installYygPay(YygState &state);

void installYygSites(SimContext &ctx)
{
    // The handlers keep a reference to the state for the life of the process.
    static std::unique_ptr<YygState> state;
    state = std::make_unique<YygState>(ctx);
    installYygPassport(*state);
    installYygApi(*state);
    installYygPay(*state);
    ctx.afterReset.push_back([] { state->sessions.clear(); });
    installFaults(ctx,
                  {Listener::YygPassport, Listener::YygApi, Listener::YygMember, Listener::YygCart,
                   Listener::YygTrade, Listener::YygMobileWeb, Listener::YygWeixin,
                   Listener::YygUserHome, Listener::YygFaceImage, Listener::YygWeb},
                  {"/payment.do", "/JPData/API.ashx"}, state->loginPageUrl());
}

} // namespace sim
