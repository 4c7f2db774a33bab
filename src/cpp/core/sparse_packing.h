#ifndef BITMAP32_CORE_SPARSE_PACKING_H
#define BITMAP32_CORE_SPARSE_PACKING_H

// The storage of the compact form (sparse_values.h). The values are grouped by their top g bits under an offset table
// of 2^g + 1 entries, and each keeps only the low bytes its group does not imply: 3 bytes with g from 8 to 15, 2 bytes
// with g = 16 (the group is then the container key). g follows the count, so that a group holds about 8 to 16 values:
// a lookup is one table read and a scan of a cache line, and the table costs well under a byte per value. Below about
// a thousand values the table would cost more than it saves, and the values are a plain array (g = 0, 4 bytes).
// V8-free.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bitmap32 {
  namespace sparse {

    struct Packing {
      uint8_t groupBits = 0;  // g: 0 (plain), 8 to 16
      uint8_t width = 4;  // bytes kept per value: 4 (plain), 3 (g < 16) or 2 (g = 16)
    };

    /** Bytes past the last value's, so that a load or store of a whole word (or vector) there stays inside. */
    constexpr size_t slackBytes = 32;

    /** A group holds at most this many values on average at the chosen g. */
    constexpr uint32_t groupValues = 16;

    inline uint32_t groupsOf(Packing p) { return uint32_t{1} << p.groupBits; }
    inline size_t tableBytes(Packing p) { return 4 * (static_cast<size_t>(groupsOf(p)) + 1); }
    inline size_t blockBytes(Packing p, size_t room) { return tableBytes(p) + p.width * room + slackBytes; }

    /** The group of value (its top g bits). */
    inline uint32_t groupOf(Packing p, uint32_t value) {
      return static_cast<uint32_t>(static_cast<uint64_t>(value) >> (32 - p.groupBits));
    }

    /** The bits a group implies: its index in the top g bits. */
    inline uint32_t highOf(Packing p, uint32_t group) {
      return static_cast<uint32_t>(static_cast<uint64_t>(group) << (32 - p.groupBits));
    }

    /** The part of a value its low bytes keep. */
    inline uint32_t lowOf(Packing p, uint32_t value) {
      return p.width == 4 ? value : value & ((uint32_t{1} << (8 * p.width)) - 1);
    }

    /** The smallest storage for count values. */
    inline Packing packingFor(size_t count) {
      Packing best;  // plain
      size_t bestBytes = blockBytes(best, count);
      uint8_t g = 8;
      while (g < 16 && (static_cast<size_t>(groupValues) << g) < count) {
        ++g;
      }
      const Packing packed[] = {Packing{g, 3}, Packing{16, 2}};
      for (const Packing candidate : packed) {
        const size_t bytes = blockBytes(candidate, count);
        if ((candidate.width == 2 || g < 16) && bytes <= bestBytes) {
          best = candidate;
          bestBytes = bytes;
        }
      }
      return best;
    }

    /** The low bytes of the value at index i. */
    template <int width>
    inline uint32_t loadLow(const unsigned char * lows, size_t i) {
      if (width == 2) {
        uint16_t low;
        std::memcpy(&low, lows + 2 * i, 2);
        return low;
      }
      uint32_t word;
      std::memcpy(&word, lows + static_cast<size_t>(width) * i, 4);  // width 3: the next byte is masked off
      return width == 3 ? word & 0xFFFFFFU : word;
    }

    inline uint32_t loadLow(int width, const unsigned char * lows, size_t i) {
      return width == 2 ? loadLow<2>(lows, i) : width == 3 ? loadLow<3>(lows, i) : loadLow<4>(lows, i);
    }

    /** Writes the low bytes of value at index i, and nothing else. */
    inline void storeLow(int width, unsigned char * lows, size_t i, uint32_t value) {
      std::memcpy(lows + static_cast<size_t>(width) * i, &value, static_cast<size_t>(width));
    }

  }  // namespace sparse
}  // namespace bitmap32

#endif
