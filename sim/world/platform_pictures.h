#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Rng;

// A small RGB canvas that Mirasim draws its own pictures on (avatars, picture codes) and
// writes as PNG.
class Canvas
{
public:
    Canvas(int width, int height, uint32_t rgb);

    int width() const { return width_; }
    int height() const { return height_; }
    void fill(int x, int y, int w, int h, uint32_t rgb);
    void blend(int x, int y, uint32_t rgb, double alpha);
    void line(int x0, int y0, int x1, int y1, uint32_t rgb);
    // One character of the built-in 5x7 font (digits and capitals), each dot `scale` pixels,
    // the columns sheared by `slant` pixels per row.
    void glyph(char c, int x, int y, int scale, int slant, uint32_t rgb);

    std::string png() const;

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

// A symmetric five-by-five pattern drawn from the picture's name.
std::string avatarPng(const std::string &name, int size);
// The picture of a verification code: slanted, coloured characters over noise.
std::string codePng(const std::string &code, Rng &rng);
// Characters a code is made of (no 0/O, 1/I/L look-alikes).
const char *codeAlphabet();

} // namespace sim
