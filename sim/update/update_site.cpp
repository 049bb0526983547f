// VendorUpdateHost: the manifest, its signature and the files it lists.
#include "update/update_site.h"
#include "core/context.h"
#include "core/http_util.h"
#include "update/update_publisher.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace sim {

namespace {

// A path below the files folder, or empty when the request tries to leave it.
std::string safeFilePath(const std::string &root, const std::string &relative)
{
    // A backslash is a separator to std::filesystem on Windows but an ordinary character
    // elsewhere, so names holding one are refused outright. A NUL would end the name early once it
    // is handed to the system as a C string.
    if (relative.empty() || relative.size() > 1024 || relative.find('\\') != std::string::npos ||
        relative.find('\0') != std::string::npos)
        return {};
    const fs::path rel(relative);
    if (rel.is_absolute())
        return {};
    // Iterating a path yields an empty last part for a trailing slash, so "a/b/" is refused here
    // as well as "../x".
    for (const auto &part : rel)
        if (part == ".." || part == "." || part.empty())
            return {};
    std::error_code ec;
    // Both sides are resolved through symbolic links before they are compared, so a link below the
    // folder that points elsewhere fails the prefix test. A missing root gives an empty result.
    const fs::path base = fs::canonical(root, ec);
    if (ec)
        return {};
    const fs::path full = fs::weakly_canonical(base / rel, ec);
    if (ec || !fs::is_regular_file(full, ec))
        return {};
    // The comparison goes by path parts, not characters: /data/files2/a does not pass for a child
    // of /data/files.
    const auto mismatch = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    return mismatch.first == base.end() ? full.string() : std::string();
}

} // namespace

void installUpdateSite(SimContext &ctx)
{
    httplib::Server &server = ctx.listeners->server(Listener::VendorUpdateHost);
    server.Get("/update.xml", [&ctx](const httplib::Request &, httplib::Response &res) {
        std::string manifest, signature;
        ctx.update->current(manifest, signature);
        res.set_content(manifest, "application/xml; charset=utf-8");
    });
    server.Get("/update.xml.minisig", [&ctx](const httplib::Request &, httplib::Response &res) {
        std::string manifest, signature;
        ctx.update->current(manifest, signature);
        res.set_content(signature, "text/plain; charset=utf-8");
    });
    server.Get(R"(/files/(.+))", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const std::string path = safeFilePath(ctx.update->filesDir(), req.matches[1].str());
        std::error_code ec;
        // An empty path skips the size query, so one test below answers 404 both for a refused
        // path and for a file that vanished after the check.
        const auto size = path.empty() ? 0 : fs::file_size(path, ec);
        if (path.empty() || ec) {
            res.status = 404;
            return;
        }
        // The provider runs after this handler has returned and std::function needs something
        // copyable, hence a shared stream.
        auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
        res.set_content_provider(size_t(size), "application/octet-stream",
                                 [file](size_t offset, size_t length, httplib::DataSink &sink) {
                                     // One call sends at most 64 KiB and the server calls again
                                     // with the next offset: 150000 bytes go out as 65536, 65536
                                     // and 18928.
                                     char buffer[65536];
                                     file->seekg(std::streamoff(offset));
                                     file->read(buffer,
                                                std::streamsize(std::min(length, sizeof buffer)));
                                     const auto got = file->gcount();
                                     // Nothing could be read although the announced size promises
                                     // more, so false breaks the reply off.
                                     if (got <= 0)
                                         return false;
                                     sink.write(buffer, size_t(got));
                                     return true;
                                 });
    });
}

} // namespace sim
