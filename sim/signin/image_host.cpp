// VendorImageHost: "/down_app.png", the picture behind the app-download button: a code
// pattern of our own in the product's orange, drawn here.
#include "core/context.h"
#include "core/http_util.h"
#include "core/png.h"
#include "core/rng.h"
#include "signin/vendor_sites.h"

namespace sim {

namespace {

// Draws the PNG once and serves the same bytes to every request. appPicture() paints an orange
// card with a white square, fills a 29 by 29 grid of 6-pixel cells with three corner markers and
// seeded pseudo-random cells, then adds a phone shape below. installImageHost() keeps the encoded
// result and registers the route that returns it.
std::string appPicture()
{
    const uint32_t orange = 0xe8561d;
    const uint32_t ink = 0x324c5f;
    RgbImage image(222, 278, 0xffffff);
    image.fillRect(0, 0, 222, 278, orange);
    image.fillRect(8, 8, 206, 206, 0xffffff);
    const int modules = 29;
    const int scale = 6;
    // Centres the 174-pixel grid in the white square: 8 + (206 - 174) / 2 = 24, which leaves a
    // 16-pixel margin on each side.
    const int origin = 8 + (206 - modules * scale) / 2;
    Rng rng(20160101);
    // Returns -1 outside the 7 by 7 marker at (mx, my), so the caller can tell "not mine" from a
    // light cell (0) inside it.
    auto finder = [&](int mx, int my, int x, int y) {
        const int dx = x - mx;
        const int dy = y - my;
        if (dx < 0 || dy < 0 || dx > 6 || dy > 6)
            return -1;
        const bool ring = dx == 0 || dy == 0 || dx == 6 || dy == 6;
        const bool core = dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4;
        return ring || core ? 1 : 0;
    };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            int dark = -1;
            for (auto corner : {std::pair<int, int>{0, 0}, {modules - 7, 0}, {0, modules - 7}})
                if (dark < 0)
                    dark = finder(corner.first, corner.second, x, y);
            if (dark < 0)
                dark = rng.below(2) ? 1 : 0;
            if (dark)
                image.fillRect(origin + x * scale, origin + y * scale, scale, scale, ink);
        }
    }
    // A small phone outline under the code.
    image.fillRect(96, 226, 30, 44, 0xffffff);
    image.fillRect(99, 231, 24, 32, orange);
    image.fillRect(108, 265, 6, 3, orange);
    return encodePng(image);
}

} // namespace

void installImageHost(SimContext &ctx)
{
    // Static storage lets the handler use the picture without a capture, long after this function
    // has returned.
    static const std::string picture = appPicture();
    ctx.listeners->server(Listener::VendorImageHost)
        .Get("/down_app.png", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(picture, "image/png");
        });
}

} // namespace sim
