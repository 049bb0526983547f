/*
 * Draws small pictures pixel by pixel into an RGB buffer and hands the result to the PNG encoder.
 * The buffer holds three bytes per pixel, row after row. Every drawing call ends in fill or blend,
 * which both drop pixels outside the canvas, so lines and glyphs may run over the edge. avatarPng
 * takes its colour and pattern from the MD5 of the name, so the same name and size give the same
 * picture. codePng draws its noise and positions from the caller's generator and so advances it.
 */
#include "world/platform_pictures.h"

#include "core/crypto.h"
#include "core/png.h"
#include "core/rng.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

namespace {

// 5x7 dot font: seven rows of five columns, '#' set.
struct Glyph
{
    char c;
    const char *rows[7];
};

const Glyph font[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

// Searches the table from the start. A character without an entry, such as a lower case letter or
// a space, gives nullptr, and Canvas::glyph then draws nothing for it.
const Glyph *glyphOf(char c)
{
    for (const Glyph &g : font)
        if (g.c == c)
            return &g;
    return nullptr;
}

// Mixes two 0xRRGGBB colours one channel at a time: t = 0 gives a, t = 1 gives b. A channel going
// from 0 to 255 at t = 0.6 becomes 153. Adding 0.5 rounds, because the cast to int cuts off, and
// the clamp keeps a t outside 0..1 from spilling into the neighbouring channel.
uint32_t mix(uint32_t a, uint32_t b, double t)
{
    auto channel = [&](int shift) {
        const double x = double((a >> shift) & 0xff) * (1 - t) + double((b >> shift) & 0xff) * t;
        return uint32_t(std::clamp(int(x + 0.5), 0, 255)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

} // namespace

// The factors are widened to size_t before they are multiplied, so a large canvas does not
// overflow int. Width and height must not be negative, since the cast would turn them into huge
// sizes.
Canvas::Canvas(int width, int height, uint32_t rgb)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height) * 3)
{
    fill(0, 0, width, height, rgb);
}

// The loop bounds clip the rectangle to the canvas: x = -2 with w = 5 paints columns 0 to 2. A
// width or height of zero or less paints nothing.
void Canvas::fill(int x, int y, int w, int h, uint32_t rgb)
{
    for (int yy = std::max(0, y); yy < std::min(height_, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(width_, x + w); ++xx) {
            uint8_t *p = &pixels_[(size_t(yy) * size_t(width_) + size_t(xx)) * 3];
            p[0] = uint8_t(rgb >> 16);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb);
        }
}

void Canvas::blend(int x, int y, uint32_t rgb, double alpha)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t *p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    const uint32_t old = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    const uint32_t now = mix(old, rgb, alpha);
    p[0] = uint8_t(now >> 16);
    p[1] = uint8_t(now >> 8);
    p[2] = uint8_t(now);
}

// Integer line stepping (Bresenham). dy is kept negative, so err balances the steps made in x
// against those made in y, and one pass may move in both. From (0,0) to (3,1) it touches (0,0),
// (1,0), (2,1) and (3,1); both end points are drawn, and equal end points give one dot.
void Canvas::line(int x0, int y0, int x1, int y1, uint32_t rgb)
{
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        blend(x0, y0, rgb, 0.8);
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Canvas::glyph(char c, int x, int y, int scale, int slant, uint32_t rgb)
{
    const Glyph *g = glyphOf(c);
    if (!g)
        return;
    for (int row = 0; row < 7; ++row) {
        // The middle row stays in place and the others move sideways around it. With slant 1 the
        // top row goes 3 pixels right and the bottom row 3 pixels left. The shift is in pixels and
        // does not grow with the scale.
        const int shift = slant * (3 - row);
        for (int col = 0; col < 5; ++col)
            if (g->rows[row][col] == '#')
                fill(x + col * scale + shift, y + row * scale, scale, scale, rgb);
    }
}

std::string Canvas::png() const
{
    RgbImage image(width_, height_, 0);
    // The canvas bytes replace the image's own buffer whole, so both must use the same layout of
    // width x height x 3 bytes.
    image.pixels = pixels_;
    return encodePng(image);
}

std::string avatarPng(const std::string &name, int size)
{
    const std::string digest = md5Hex(name);
    auto nibble = [&](size_t i) {
        return uint32_t(std::stoul(digest.substr(i % 32, 1), nullptr, 16));
    };
    static const uint32_t palette[] = {0xe8561d, 0x3a8ee6, 0x2bb673, 0x9b59b6, 0xf39c12,
                                       0xd35400, 0x16a085, 0xc0392b, 0x2c3e50, 0xe91e63};
    // The first two hex digits form a number from 0 to 255 that picks the colour: a digest
    // starting with "1f" gives 31, and 31 % 10 takes the second entry. The pattern starts at digit
    // 2, so colour and shape use different digits.
    const uint32_t colour = palette[(nibble(0) * 16 + nibble(1)) % 10];
    Canvas canvas(size, size, 0xf2f2f2);
    // Five cells of a sixth of the size leave a border around the pattern: size 60 gives cells of
    // 10 and a margin of 5. A size below 6 gives empty cells and a plain background.
    const int cell = size / 6;
    const int margin = (size - cell * 5) / 2;
    // Only the left three columns are decided, by digits 2 to 16 of the digest, where an even
    // digit sets the cell. Column 4 - col mirrors each one, and the middle column simply paints
    // itself twice.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
            if (nibble(size_t(2 + row * 3 + col)) % 2 == 0) {
                canvas.fill(margin + col * cell, margin + row * cell, cell, cell, colour);
                canvas.fill(margin + (4 - col) * cell, margin + row * cell, cell, cell, colour);
            }
    return canvas.png();
}

// Each character listed here needs an entry in the font table. One without it would leave a gap in
// the picture, and nobody could read the code off it.
const char *codeAlphabet()
{
    return "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
}

std::string codePng(const std::string &code, Rng &rng)
{
    Canvas canvas(160, 50, 0xf7f3e8);
    for (int i = 0; i < 260; ++i)
        canvas.blend(int(rng.below(160)), int(rng.below(50)), uint32_t(rng.below(0xffffff)), 0.6);
    static const uint32_t inks[] = {0x1f4e9c, 0xa4161a, 0x2d6a4f, 0x6a1b9a, 0x8d5524, 0x283618};
    // Shares 150 pixels among the characters, so five stand 30 pixels apart. The max avoids a
    // division by zero for an empty code, which yields only noise and lines.
    const int step = 150 / std::max<int>(1, int(code.size()));
    for (size_t i = 0; i < code.size(); ++i) {
        const int scale = 4;
        const int x = 8 + int(i) * step + int(rng.range(-2, 2));
        // At scale 4 a character is 28 pixels high, so a top edge between 6 and 14 keeps it within
        // the 50 rows.
        const int y = 6 + int(rng.range(0, 8));
        canvas.glyph(code[i], x, y, scale, int(rng.range(-1, 1)), inks[rng.below(6)]);
    }
    // Drawn after the characters so that the lines cross them: each starts in the left 40 columns
    // and ends in the right 40.
    for (int i = 0; i < 3; ++i)
        canvas.line(int(rng.below(40)), int(rng.below(50)), 120 + int(rng.below(40)),
                    int(rng.below(50)), inks[rng.below(6)]);
    return canvas.png();
}

} // namespace sim
