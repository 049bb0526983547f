#pragma once

#include "core/clock.h"
#include "core/minisign.h"

#include <mutex>
#include <string>

namespace sim {

// The update server's content: update.xml listing every file under <data>/update/files
// (name, dir, url, MD5 code in upper-case hex, and beside it the SHA-256 in lower-case
// hex and the length, which the launcher checks too) and its detached minisign
// signature update.xml.minisig, both rebuilt by publish().
class UpdatePublisher
{
public:
    // Timestamps come from the simulated clock, so --speed and the admin clock move them.
    UpdatePublisher(const std::string &dataDir, MinisignKey key, const SimClock &clock);

    struct Result
    {
        bool ok = false;
        int files = 0;
        long long timestamp = 0;
        std::string error;
    };
    // Rebuilds and re-signs the manifest with a fresh trusted-comment timestamp; the
    // file URLs start with `baseUrl` (the update host).
    Result publish(const std::string &baseUrl);

    // The manifest and signature being served (consistent pair).
    void current(std::string &manifest, std::string &signature);
    std::string filesDir() const { return filesDir_; }

private:
    std::string updateDir_;
    std::string filesDir_;
    MinisignKey key_;
    const SimClock &clock_;
    std::mutex mutex_;
    std::string manifest_;
    std::string signature_;
    long long lastTimestamp_ = 0;
};

} // namespace sim
