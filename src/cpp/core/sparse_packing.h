#ifndef BITMAP32_CORE_SPARSE_PACKING_H
#define BITMAP32_CORE_SPARSE_PACKING_H

// The storage of the compact form (sparse_values.h). The values are grouped by their top g bits under an offset table
// of 2^g + 1 entries, and each keeps only the low bytes its group does not imply: 3 bytes with g from 8 to 15, 2 bytes
// with g = 16 (the group is then the container key). g follows the count, so that a group holds about 8 to 16 values:
// a lookup is one table read and a scan of a cache line, and the table costs well under a byte per value. Below about
// a thousand values the table would cost more than it saves, and the values are a plain array (g = 0, 4 bytes).
// V8-free.

#include <algorithm>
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

    /**
     * Writes ascending values into a block of the given packing with room for them, and counts the keys and the
     * longest run of one key (which decide whether the set qualifies) in the same pass, without a branch per value.
     * put(value, 0) writes nothing that stays: a merge offers every value it meets and keeps some. Each value marks
     * the end of its group in the table (the last mark stands: values come in order, so a value not kept marks the
     * count so far, which is right), and finish() gives the empty groups the place of the next one.
     */
    template <int width>
    struct PackWriter {
      uint32_t * table;
      unsigned char * lows;
      Packing packing;
      uint32_t count = 0;
      uint32_t keys = 0;
      uint32_t previousKey = 0x10000;  // no key: the first value opens a container

      PackWriter(unsigned char * block, Packing p)
          : table(reinterpret_cast<uint32_t *>(block)), lows(block + tableBytes(p)), packing(p) {
        std::memset(this->table, 0, tableBytes(p));
      }

      /** kept: 1 to keep value, 0 to pass it by (a number, not a flag: it takes part in masks). */
      inline void put(uint32_t value, uint32_t kept) {
        this->table[groupOf(this->packing, value) + 1] = this->count + kept;
        // A whole word at each place: a 3-byte value's spare byte is overwritten by the next value's store (the
        // last one's lands in the room or the slack).
        if (width == 2) {
          const uint16_t low = static_cast<uint16_t>(value);
          std::memcpy(this->lows + 2 * static_cast<size_t>(this->count), &low, 2);
        } else {
          const uint32_t low = width == 3 ? value & 0xFFFFFFU : value;
          std::memcpy(this->lows + static_cast<size_t>(width) * this->count, &low, 4);
        }
        // Masks rather than conditions: a few values per key make whether the key repeats a coin toss, which a
        // branch would mispredict. (The longest key is found by finish(): one more counter here would leave the
        // merges short of registers.)
        const uint32_t key = value >> 16;
        this->keys += kept & static_cast<uint32_t>(key != this->previousKey);
        this->previousKey ^= (this->previousKey ^ key) & (0U - kept);
        this->count += kept;
      }

      /** Whether a group of more than largestContainer values holds a key of more than that many. */
      bool crowdedKey(uint32_t first, uint32_t end, uint32_t largestContainer) const {
        // Within a group the values ascend and share the group's bits: the key changes where bits 16 to 23 do.
        uint32_t run = 0;
        uint32_t previous = UINT32_MAX;
        for (uint32_t i = first; i < end; ++i) {
          uint32_t word;
          std::memcpy(&word, this->lows + static_cast<size_t>(width) * i, width == 2 ? 2 : 4);
          const uint32_t key = width == 2 ? 0 : (width == 3 ? (word & 0xFFFFFFU) >> 16 : word >> 16);
          run = key == previous ? run + 1 : 1;
          previous = key;
          if (run > largestContainer) {
            return true;
          }
        }
        return false;
      }

      /** Fills the empty groups' entries; answers whether the values qualify (keys and runs within the limits). */
      bool finish(uint32_t largestContainer, uint64_t valuesPerContainer) {
        const uint32_t groups = groupsOf(this->packing);
        uint32_t largestGroup = 0;
        for (uint32_t group = 1; group <= groups; ++group) {
          this->table[group] = std::max(this->table[group], this->table[group - 1]);
          largestGroup = std::max(largestGroup, this->table[group] - this->table[group - 1]);
        }
        if (this->count == 0 || this->count > valuesPerContainer * this->keys) {
          return false;
        }
        // No key holds more values than its group: only groups past the largest container need a look.
        if (largestGroup > largestContainer) {
          for (uint32_t group = 0; group < groups; ++group) {
            if (this->table[group + 1] - this->table[group] > largestContainer &&
                this->crowdedKey(this->table[group], this->table[group + 1], largestContainer)) {
              return false;
            }
          }
        }
        return true;
      }
    };

  }  // namespace sparse
}  // namespace bitmap32

#endif
