/*
 * Builds a signed list of the files under update/files and keeps the latest list and signature in
 * memory. publish() scans the directory, hashes each file, signs the XML, writes both results to
 * disk and only then replaces the copies that current() hands out. One mutex covers both methods,
 * so readers wait while a publish runs. A failure while scanning or reading returns before
 * anything is written.
 */
#include "update/update_publisher.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/http_util.h"
#include "core/log.h"

#include <QByteArray>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace sim {

namespace {

// Percent-encodes a relative path but keeps its slashes: "a b/c.txt" becomes "a%20b/c.txt".
std::string urlPath(const std::string &relative)
{
    const QByteArray encoded =
        QByteArray(relative.data(), int(relative.size())).toPercentEncoding("/");
    return std::string(encoded.constData(), size_t(encoded.size()));
}

// Reads the number after the marker up to the first non-digit, which is the tab that publish()
// writes there. A signature without the marker gives 0.
long long timestampOf(const std::string &signature)
{
    const std::string marker = "trusted comment: timestamp:";
    const size_t at = signature.find(marker);
    return at == std::string::npos ? 0 : std::atoll(signature.c_str() + at + marker.size());
}

} // namespace

UpdatePublisher::UpdatePublisher(const std::string &dataDir, MinisignKey key, const SimClock &clock)
    : updateDir_(dataDir + "/update"), filesDir_(dataDir + "/update/files"), key_(key),
      clock_(clock)
{
    std::error_code ec;
    // The sample file is written only when the directory is missing, so an existing but empty
    // directory stays empty.
    if (!fs::exists(filesDir_, ec)) {
        fs::create_directories(filesDir_, ec);
        writeFileAtomic(filesDir_ + "/version.txt", "Mirasim sample update 1\n");
    }
    // Only the timestamp is recovered from the last run, so that numbering continues across
    // restarts; the manifest itself is not loaded here.
    std::string previous;
    if (readFile(updateDir_ + "/update.xml.minisig", previous))
        lastTimestamp_ = timestampOf(previous);
}

UpdatePublisher::Result UpdatePublisher::publish(const std::string &baseUrl)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Result result;
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(filesDir_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symbolic links are left out, so a link to a file elsewhere is not published.
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            files.push_back(it->path());
    }
    if (ec) {
        result.error = "cannot read " + filesDir_ + ": " + ec.message();
        return result;
    }
    // Directory iteration has no fixed order; sorting gives the same file set the same manifest
    // text.
    std::sort(files.begin(), files.end());
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filelist>\n";
    for (const fs::path &path : files) {
        const fs::path relative = fs::relative(path, filesDir_, ec);
        std::string content;
        if (ec || !readFile(path.string(), content)) {
            result.error = "cannot read " + path.string();
            return result;
        }
        // Empty for a file directly in the files directory; "a/b.txt" gives dir "a" and name
        // "b.txt".
        const std::string dir = relative.parent_path().generic_string();
        xml += "  <file name=\"" + htmlEscape(relative.filename().string()) + "\" dir=\"" +
               htmlEscape(dir) + "\" url=\"" +
               htmlEscape(baseUrl + "/files/" + urlPath(relative.generic_string())) + "\" code=\"" +
               md5Hex(content, true) + "\" sha256=\"" + sha256Hex(content) + "\" size=\"" +
               std::to_string(content.size()) + "\"/>\n";
        ++result.files;
    }
    xml += "</filelist>\n";

    // Timestamps only grow, so a launcher can refuse an older manifest.
    const long long timestamp = std::max<long long>(clock_.now(), lastTimestamp_ + 1);
    const std::string signature =
        key_.sign(xml, "timestamp:" + std::to_string(timestamp) + "\tfile:update.xml\thashed");
    if (!writeFileAtomic(updateDir_ + "/update.xml", xml) ||
        !writeFileAtomic(updateDir_ + "/update.xml.minisig", signature)) {
        result.error = "cannot write the manifest in " + updateDir_;
        return result;
    }
    // Reached only when both files are written, so after a failed write current() still returns
    // the previous matching pair.
    manifest_ = xml;
    signature_ = signature;
    lastTimestamp_ = timestamp;
    result.ok = true;
    result.timestamp = timestamp;
    logLine("update published: " + std::to_string(result.files) + " file(s), timestamp " +
            std::to_string(timestamp));
    return result;
}

// Copies both strings under one lock, so a caller does not get a new manifest with an old
// signature.
void UpdatePublisher::current(std::string &manifest, std::string &signature)
{
    std::lock_guard<std::mutex> lock(mutex_);
    manifest = manifest_;
    signature = signature_;
}

} // namespace sim
