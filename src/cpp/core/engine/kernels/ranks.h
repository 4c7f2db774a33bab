#ifndef BITMAP32_CORE_ENGINE_KERNELS_RANKS_H
#define BITMAP32_CORE_ENGINE_KERNELS_RANKS_H

// Ranks and selects inside one bitset container (1024 words), one set per level with code of its own: portable and
// POPCNT, each in its level's folder; the vector levels run the POPCNT set.

#include <cstdint>

#include "../container_search.h"
#include "levels.h"

namespace bitmap32 {
  namespace kernels {

    namespace ranks {

      using format::bitsetWords;
      using search::maskFrom;
      using search::maskThrough;

      // Bitset ranks count bits word by word. The addon is built for the baseline instruction set, where a popcount
      // is a dozen instructions; each level compiles these same loops for its own instructions.

      /** The number of set bits in the four words from w on. */
      __attribute__((always_inline)) inline uint32_t quadBits(const uint64_t * words, uint32_t w) {
        return static_cast<uint32_t>(__builtin_popcountll(words[w]) + __builtin_popcountll(words[w + 1]) +
                                     __builtin_popcountll(words[w + 2]) + __builtin_popcountll(words[w + 3]));
      }

      /**
       * The position of the k-th set bit (0-based) in 1024 words that hold `cardinality` > k bits, from the nearer
       * end. Whole groups of four words are skipped first: four independent counts and one test per group, where a
       * test per word makes every word wait on the one before it.
       */
      __attribute__((always_inline)) inline uint32_t selectBitBody(const uint64_t * words, uint32_t k, uint32_t cardinality) {
        if (k < cardinality / 2) {
          uint32_t w = 0;
          for (uint32_t bits; w + 4 <= bitsetWords && k >= (bits = quadBits(words, w)); w += 4) {
            k -= bits;
          }
          for (; w < bitsetWords; ++w) {
            uint64_t word = words[w];
            const uint32_t bits = static_cast<uint32_t>(__builtin_popcountll(word));
            if (k < bits) {
              for (; k > 0; --k) {
                word &= word - 1;
              }
              return w * 64 + static_cast<uint32_t>(__builtin_ctzll(word));
            }
            k -= bits;
          }
          return 0;
        }
        // From the top: the k-th from the end counting down.
        uint32_t fromTop = cardinality - 1 - k;
        uint32_t end = bitsetWords;
        for (uint32_t bits; end >= 4 && fromTop >= (bits = quadBits(words, end - 4)); end -= 4) {
          fromTop -= bits;
        }
        for (uint32_t w = end; w-- > 0;) {
          uint64_t word = words[w];
          const uint32_t bits = static_cast<uint32_t>(__builtin_popcountll(word));
          if (fromTop < bits) {
            for (;; --fromTop) {
              const uint32_t top = 63 - static_cast<uint32_t>(__builtin_clzll(word));
              if (fromTop == 0) {
                return w * 64 + top;
              }
              word &= ~(1ULL << top);
            }
          }
          fromTop -= bits;
        }
        return 0;
      }

      /** The number of set bits in words [first, last], the first masked from bit `low`, the last through `high`. */
      __attribute__((always_inline)) inline uint32_t countBitsBody(
        const uint64_t * words, uint32_t low, uint32_t high) {
        uint32_t total = 0;
        for (uint32_t w = low >> 6; w <= high >> 6; ++w) {
          uint64_t word = words[w];
          if (w == low >> 6) word &= maskFrom(low & 63);
          if (w == high >> 6) word &= maskThrough(high & 63);
          total += static_cast<uint32_t>(__builtin_popcountll(word));
        }
        return total;
      }

    }  // namespace ranks

    struct RankKernels {
      /** The position of the k-th set bit (0-based) of words holding cardinality > k bits. */
      uint32_t (*selectBit)(const uint64_t * words, uint32_t k, uint32_t cardinality);
      /** The number of set bits from bit low through bit high. */
      uint32_t (*countBits)(const uint64_t * words, uint32_t low, uint32_t high);
    };

    extern const RankKernels portableRanks;
#if BITMAP32_KERNELS_X86
    extern const RankKernels popcntRanks;
#endif

    /** The level of the process's set: popcnt from that level on, portable below it. */
    KernelLevel rankLevel();

    /** The set of the process's level, chosen on first use. */
    const RankKernels & rankKernels();

    /**
     * Makes the process run the set of the given level (at most its own level) from now on; for the navigation fuzz
     * target, which checks every level against the library. Not thread-safe: call before any query.
     */
    void useRankLevel(KernelLevel level);

  }  // namespace kernels
}  // namespace bitmap32

#endif
