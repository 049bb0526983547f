#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// 8-bit RGB picture, rows top to bottom.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 3

    RgbImage(int w, int h, uint32_t fill);
    void set(int x, int y, uint32_t rgb);
    void fillRect(int x, int y, int w, int h, uint32_t rgb);
};

std::string encodePng(const RgbImage &image);

} // namespace sim
