#pragma once

#include "core/db.h"

#include <mutex>
#include <string>

namespace sim {

// The one SQLite file of the data folder. Every access goes through locked(), which
// serialises the handler threads, the world's ticker and the admin calls.
class Store
{
public:
    explicit Store(const std::string &path);

    template <class F> auto locked(F &&work)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return work(db_);
    }

    // Drops every table and creates the current schema again (admin reset).
    void wipe();

private:
    void migrate();

    std::recursive_mutex mutex_;
    Db db_;
};

} // namespace sim
