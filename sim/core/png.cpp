/*
 * Draws into an RGB pixel buffer and encodes it as a PNG in memory. encodePng writes the signature
 * and then the header, one compressed data chunk and the end chunk, each framed by chunk() with
 * its length and CRC.
 */
#include "core/png.h"

#include <QByteArray>

#include <array>

namespace sim {

namespace {

// Built once, thread-safely: handler threads may draw pictures at the same time.
const std::array<uint32_t, 256> &crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // One step per bit of the index. The polynomial is in reflected form, so bits leave at
            // the low end.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Because the value is inverted on entry and exit, an earlier result can be passed as crc to
// continue over more data.
uint32_t crc32(const std::string &data, uint32_t crc = 0)
{
    const std::array<uint32_t, 256> &table = crcTable();
    crc = ~crc;
    for (unsigned char byte : data)
        crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG requires: 258 becomes 00 00 01 02.
void putU32(std::string &out, uint32_t v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// The length counts the data alone, while the CRC also covers the four type bytes.
void chunk(std::string &out, const char *type, const std::string &data)
{
    putU32(out, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putU32(out, crc32(typed));
}

} // namespace

RgbImage::RgbImage(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w * h * 3))
{
    fillRect(0, 0, w, h, fill);
}

// Points outside the picture are ignored, so shapes may overlap its edges.
void RgbImage::set(int x, int y, uint32_t rgb)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    // With width 10, the point (2, 1) starts at byte (10 + 2) * 3 = 36.
    uint8_t *p = &pixels[size_t((y * width + x) * 3)];
    p[0] = uint8_t(rgb >> 16);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb);
}

void RgbImage::fillRect(int x, int y, int w, int h, uint32_t rgb)
{
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            set(xx, yy, rgb);
}

std::string encodePng(const RgbImage &image)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putU32(header, uint32_t(image.width));
    putU32(header, uint32_t(image.height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    chunk(out, "IHDR", header);

    QByteArray raw;
    raw.reserve(image.height * (image.width * 3 + 1));
    // Each row is a filter byte plus three bytes per pixel, so a 2 by 2 picture gives 2 * 7 = 14
    // bytes before compression.
    for (int y = 0; y < image.height; ++y) {
        raw.append('\0'); // no filter
        raw.append(reinterpret_cast<const char *>(&image.pixels[size_t(y * image.width * 3)]),
                   image.width * 3);
    }
    // qCompress gives a 4-byte length followed by a zlib stream, which is what IDAT holds.
    const QByteArray compressed = qCompress(raw, 9);
    chunk(out, "IDAT", std::string(compressed.constData() + 4, size_t(compressed.size() - 4)));
    chunk(out, "IEND", std::string());
    return out;
}

} // namespace sim
