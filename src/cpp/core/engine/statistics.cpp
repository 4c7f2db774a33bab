// Container statistics, walked by the engine itself on every version: the library counts the values of each kind in
// 32 bits (the full 32-bit space, 2^32 values, counts as 0) and finds the sum of all values by calling back once per
// value (seconds on a large bitmap; from 4.0 on it leaves the sum at 0). Here each container costs one pass over its
// runs, array or bitset words.
#include <cstring>

#include "engine.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

    namespace {

      using namespace internal;

      uint64_t arraySum(const array_container_t & array, uint64_t base) {
        uint64_t sum = 0;
        for (int32_t i = 0; i < array.cardinality; ++i) {
          sum += array.array[i];
        }
        return sum + base * static_cast<uint64_t>(array.cardinality);
      }

      uint64_t runSum(const run_container_t & runs, uint64_t base) {
        uint64_t sum = 0;
        for (int32_t r = 0; r < runs.n_runs; ++r) {
          const uint64_t first = base + runs.runs[r].value;
          const uint64_t count = static_cast<uint64_t>(runs.runs[r].length) + 1;
          sum += first * count + count * (count - 1) / 2;
        }
        return sum;
      }

      // Bit j of these masks is set when bit j of a word's bit index is: the sum of the indexes of a word's set bits is
      // the sum over the six index bits of 2^k times the count of set bits whose index has bit k.
      constexpr uint64_t indexBits[6] = {
        0xAAAAAAAAAAAAAAAAULL, 0xCCCCCCCCCCCCCCCCULL, 0xF0F0F0F0F0F0F0F0ULL,
        0xFF00FF00FF00FF00ULL, 0xFFFF0000FFFF0000ULL, 0xFFFFFFFF00000000ULL,
      };

      uint64_t bitsetSum(const bitset_container_t & bitset, uint64_t base) {
        const uint64_t * words = bitsetWords(&bitset);
        uint64_t sum = 0;
        for (uint32_t w = 0; w < 1024; ++w) {
          const uint64_t word = words[w];
          if (word == 0) {
            continue;
          }
          const uint64_t wordBase = base + 64 * w;
          if (word == ~uint64_t{0}) {
            sum += 64 * wordBase + 2016;  // 0 + 1 + ... + 63
            continue;
          }
          uint64_t indexes = 0;
          for (uint32_t k = 0; k < 6; ++k) {
            indexes += static_cast<uint64_t>(__builtin_popcountll(word & indexBits[k])) << k;
          }
          sum += wordBase * static_cast<uint64_t>(__builtin_popcountll(word)) + indexes;
        }
        return sum;
      }

    }  // namespace

    Statistics statistics(const roaring_bitmap_t & bitmap) {
      Statistics stats;
      std::memset(&stats, 0, sizeof(stats));
      stats.minValue = UINT32_MAX;
      const roaring_array_t & ra = bitmap.high_low_container;
      stats.containers = static_cast<uint32_t>(ra.size);
      for (int32_t i = 0; i < ra.size; ++i) {
        uint8_t type = ra.typecodes[i];
        const container_t * container = container_unwrap_shared(ra.containers[i], &type);
        const uint64_t base = static_cast<uint64_t>(ra.keys[i]) << 16;
        const uint64_t count = static_cast<uint64_t>(container_get_cardinality(container, type));
        const uint64_t bytes = static_cast<uint64_t>(container_size_in_bytes(container, type));
        if (type == bitsetType) {
          stats.bitsetContainers++;
          stats.valuesInBitsetContainers += count;
          stats.bytesInBitsetContainers += bytes;
          stats.sumOfAllValues += bitsetSum(*static_cast<const bitset_container_t *>(container), base);
        } else if (type == arrayType) {
          stats.arrayContainers++;
          stats.valuesInArrayContainers += count;
          stats.bytesInArrayContainers += bytes;
          stats.sumOfAllValues += arraySum(*static_cast<const array_container_t *>(container), base);
        } else {
          stats.runContainers++;
          stats.valuesInRunContainers += count;
          stats.bytesInRunContainers += bytes;
          stats.sumOfAllValues += runSum(*static_cast<const run_container_t *>(container), base);
        }
        stats.cardinality += count;
      }
      if (ra.size != 0) {
        stats.minValue = roaring_bitmap_minimum(&bitmap);
        stats.maxValue = roaring_bitmap_maximum(&bitmap);
      }
      return stats;
    }

  }  // namespace engine
}  // namespace bitmap32
