#pragma once

// The MD5 compression function (RFC 1321), written once over a word type: a plain
// 32-bit word for one message, or a vector of words for several messages side by
// side. `Ops` supplies the word operations. It is compiled with different
// instruction sets in different files, so everything here has internal linkage.
// The 64 steps are unrolled at compile time so that every constant, shift and
// message index is fixed in the code.

#include <cstdint>
#include <utility>

namespace {

constexpr uint32_t kMd5Start[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kMd5Constant[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr int md5Word(int i)
{
    return i < 16 ? i : i < 32 ? (5 * i + 1) % 16 : i < 48 ? (3 * i + 5) % 16 : 7 * i % 16;
}

template <typename Ops, int I>
inline void md5Step(typename Ops::Word &a, typename Ops::Word b, typename Ops::Word c,
                    typename Ops::Word d, const typename Ops::Word *w)
{
    using Word = typename Ops::Word;
    Word f;
    if constexpr (I < 16)
        f = Ops::bitXor(d, Ops::bitAnd(b, Ops::bitXor(c, d)));
    else if constexpr (I < 32)
        f = Ops::bitXor(c, Ops::bitAnd(d, Ops::bitXor(b, c)));
    else if constexpr (I < 48)
        f = Ops::bitXor(Ops::bitXor(b, c), d);
    else
        f = Ops::bitXor(c, Ops::bitOr(b, Ops::bitNot(d)));
    const Word sum =
        Ops::add(Ops::add(a, f), Ops::add(w[md5Word(I)], Ops::constant(kMd5Constant[I])));
    a = Ops::add(b, Ops::template rotateLeft<kMd5Shift[I / 16][I % 4]>(sum));
}

template <typename Ops, int... Group>
inline void md5Steps(typename Ops::Word s[4], const typename Ops::Word *w,
                     std::integer_sequence<int, Group...>)
{
    // Four steps per group, each writing the next of a, d, c, b.
    ((md5Step<Ops, 4 * Group>(s[0], s[1], s[2], s[3], w),
      md5Step<Ops, 4 * Group + 1>(s[3], s[0], s[1], s[2], w),
      md5Step<Ops, 4 * Group + 2>(s[2], s[3], s[0], s[1], w),
      md5Step<Ops, 4 * Group + 3>(s[1], s[2], s[3], s[0], w)),
     ...);
}

// One 64-byte block, already split into its sixteen little-endian words.
template <typename Ops>
inline void md5Compress(typename Ops::Word state[4], const typename Ops::Word w[16])
{
    typename Ops::Word s[4] = {state[0], state[1], state[2], state[3]};
    md5Steps<Ops>(s, w, std::make_integer_sequence<int, 16>());
    for (int i = 0; i < 4; ++i)
        state[i] = Ops::add(state[i], s[i]);
}

} // namespace
