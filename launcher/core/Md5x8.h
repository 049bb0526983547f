#pragma once

#include <cstdint>

// MD5 of eight messages at once in the lanes of AVX2 registers, for machines that
// have it. state[word][lane]; each lane's block pointer advances by step[lane]
// bytes (0 for a lane without a message) after each of the `blocks` blocks.
namespace Md5x8 {

bool available();
void compress(uint32_t state[4][8], const unsigned char *block[8], const int step[8], long blocks);

} // namespace Md5x8
