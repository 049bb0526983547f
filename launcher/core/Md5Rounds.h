#pragma once

// The MD5 compression function (RFC 1321), written once over a word type: a plain
// 32-bit word for one message, or a vector of words for several messages side by
// side. `Ops` supplies the word operations. It is compiled with different
// instruction sets in different files, so everything here has internal linkage.

#include <cmath>
#include <cstdint>

namespace {

struct Md5Schedule
{
    uint32_t constant[64];
    int shift[64];
    int word[64];

    Md5Schedule()
    {
        static const int shifts[4][4] = {
            {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        for (int i = 0; i < 64; ++i) {
            constant[i] = uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
            shift[i] = shifts[i / 16][i % 4];
            word[i] = i < 16 ? i : i < 32 ? (5 * i + 1) % 16 : i < 48 ? (3 * i + 5) % 16 : 7 * i % 16;
        }
    }
};

inline const Md5Schedule &md5Schedule()
{
    static const Md5Schedule schedule;
    return schedule;
}

constexpr uint32_t kMd5Start[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// One 64-byte block, already split into its sixteen little-endian words.
template <typename Ops>
inline void md5Compress(typename Ops::Word state[4], const typename Ops::Word w[16])
{
    using Word = typename Ops::Word;
    const Md5Schedule &t = md5Schedule();
    Word a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        Word f;
        if (i < 16)
            f = Ops::bitXor(d, Ops::bitAnd(b, Ops::bitXor(c, d)));
        else if (i < 32)
            f = Ops::bitXor(c, Ops::bitAnd(d, Ops::bitXor(b, c)));
        else if (i < 48)
            f = Ops::bitXor(Ops::bitXor(b, c), d);
        else
            f = Ops::bitXor(c, Ops::bitOr(b, Ops::bitNot(d)));
        const Word sum =
            Ops::add(Ops::add(a, f), Ops::add(w[t.word[i]], Ops::constant(t.constant[i])));
        a = d;
        d = c;
        c = b;
        b = Ops::add(b, Ops::rotateLeft(sum, t.shift[i]));
    }
    state[0] = Ops::add(state[0], a);
    state[1] = Ops::add(state[1], b);
    state[2] = Ops::add(state[2], c);
    state[3] = Ops::add(state[3], d);
}

} // namespace
