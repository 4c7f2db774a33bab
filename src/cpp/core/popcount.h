#ifndef BITMAP32_CORE_POPCOUNT_H
#define BITMAP32_CORE_POPCOUNT_H

// The number of set bits of a 64-bit word without the POPCNT instruction: the addon is built for the baseline
// instruction set, where __builtin_popcountll becomes a call; the portable kernel level counts with this instead.

#include <cstdint>

namespace bitmap32 {

  inline uint32_t popcountSoftware(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<uint32_t>((x * 0x0101010101010101ULL) >> 56);
  }

}  // namespace bitmap32

#endif
