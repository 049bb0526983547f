// Compiled with AVX2 enabled; called only after available() said yes. Only
// compiler headers are included, so no shared inline code is built for AVX2.
#include "launcher/core/Md5x8.h"

#include "launcher/core/Md5Rounds.h"

#include <immintrin.h>

namespace {

// Supplies md5Compress with its word operations, where one Word holds the same 32-bit word of
// eight separate messages. No operation here moves bits between lanes, so the eight digests stay
// independent.
struct LaneOps
{
    using Word = __m256i;
    static Word add(Word x, Word y) { return _mm256_add_epi32(x, y); }
    static Word bitAnd(Word x, Word y) { return _mm256_and_si256(x, y); }
    static Word bitOr(Word x, Word y) { return _mm256_or_si256(x, y); }
    static Word bitXor(Word x, Word y) { return _mm256_xor_si256(x, y); }
    // AVX2 has no NOT instruction; -1 sets all 32 bits of each lane, so the XOR flips every bit.
    static Word bitNot(Word x) { return _mm256_xor_si256(x, _mm256_set1_epi32(-1)); }
    static Word constant(uint32_t k) { return _mm256_set1_epi32(int(k)); }
    template <int S> static Word rotateLeft(Word x)
    {
        // AVX2 has no 32-bit rotate, so the bits shifted out at the top are ORed back in at the
        // bottom. With S = 7, 0x80000001 gives 0x80 | 0x40 = 0xC0.
        return _mm256_or_si256(_mm256_slli_epi32(x, S), _mm256_srli_epi32(x, 32 - S));
    }
};

// Eight rows of eight words become eight columns: out[k] holds word k of every row.
void transpose(const __m256i r[8], __m256i *out)
{
    // The unpacks work inside each 128-bit half: t0 holds words 0 and 1 of rows 0 and 1 in its low
    // half, and words 4 and 5 in its high half.
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    // Now four rows are joined: u0 has word 0 of rows 0 to 3 in its low half and word 4 of the
    // same rows in its high half.
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    // 0x20 joins the two low halves, giving words 0 to 3; 0x31 below joins the high halves, giving
    // words 4 to 7.
    out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

} // namespace

namespace Md5x8 {

bool available()
{
    return __builtin_cpu_supports("avx2");
}

// Runs whole 64-byte blocks only and adds no MD5 padding, so the caller must lay that out in the
// blocks. With blocks at 0 the state is written back unchanged.
void compress(uint32_t state[4][8], const unsigned char *block[8], const int step[8], long blocks)
{
    __m256i s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(state[i]));
    const unsigned char *p[8];
    for (int lane = 0; lane < 8; ++lane)
        p[lane] = block[lane];
    for (long n = 0; n < blocks; ++n) {
        __m256i low[8];
        __m256i high[8];
        for (int lane = 0; lane < 8; ++lane) {
            // Every lane is read in each round, so even a lane with step 0 needs a pointer to 64
            // readable bytes. The loads accept any alignment.
            low[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p[lane]));
            high[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p[lane] + 32));
            p[lane] += step[lane];
        }
        __m256i w[16];
        // Afterwards w[k] holds message word k of all lanes; x86 byte order already matches MD5's
        // little-endian words.
        transpose(low, w);
        transpose(high, w + 8);
        md5Compress<LaneOps>(s, w);
    }
    // All eight lanes are stored, so a lane without a message gets a changed state too, which
    // means nothing.
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(state[i]), s[i]);
}

} // namespace Md5x8
