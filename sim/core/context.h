#pragma once

#include "core/clock.h"
#include "core/crypto.h"
#include "core/listeners.h"
#include "core/options.h"
#include "core/store.h"
#include "core/tls.h"

#include <functional>
#include <string>
#include <vector>

namespace sim {

class World;
class UpdatePublisher;

// What every site's handlers may use. Sites keep a reference; it outlives the listeners.
struct SimContext
{
    Options options;
    std::string dataDir;
    Store *store = nullptr;
    SimClock *clock = nullptr;
    World *world = nullptr;
    ListenerSet *listeners = nullptr;
    SecretBox *secrets = nullptr;
    UpdatePublisher *update = nullptr;
    TlsFiles tls;
    std::string adminToken;           // what the admin listener requires; hosts.ini [mirasim] token
    std::function<void()> resetWorld; // admin: wipe the store and build the world again
    // Called after a reset, so sites can drop what they keep in memory (sessions, carts).
    std::vector<std::function<void()>> afterReset;

    std::string base(Listener id) const { return listeners->baseUrl(id); }
    // Route of an admin call: the token is the first segment of every admin path
    // ("/<token>/admin/status"), so a plain URL carries it through any HTTP client.
    std::string adminRoute(const char *path) const { return "/" + adminToken + path; }
};

} // namespace sim
