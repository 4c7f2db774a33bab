// Spans inside one container: counting, writing out and selecting by rank.
#include "container_search.h"

#include "kernels/levels.h"
#include "navigation.h"

namespace bitmap32 {

  namespace search {

    namespace {

      // Bitset ranks count bits word by word. The addon is built for the baseline instruction set, where a popcount
      // is a dozen instructions; the same loops are compiled a second time for CPUs with the POPCNT instruction.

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

      uint32_t selectBitPortable(const uint64_t * words, uint32_t k, uint32_t cardinality) {
        return selectBitBody(words, k, cardinality);
      }

      uint32_t countBitsPortable(const uint64_t * words, uint32_t low, uint32_t high) {
        return countBitsBody(words, low, high);
      }

#if defined(__x86_64__) || defined(__i386__)
      __attribute__((target("popcnt"))) uint32_t selectBitPopcnt(const uint64_t * words, uint32_t k, uint32_t cardinality) {
        return selectBitBody(words, k, cardinality);
      }

      __attribute__((target("popcnt"))) uint32_t countBitsPopcnt(const uint64_t * words, uint32_t low, uint32_t high) {
        return countBitsBody(words, low, high);
      }

      inline bool hasPopcnt() {
        static const bool popcnt = navigation::bitsetRankLevel() == kernels::KernelLevel::popcnt;
        return popcnt;
      }
#else
      inline uint32_t selectBitPopcnt(const uint64_t * words, uint32_t k, uint32_t cardinality) {
        return selectBitBody(words, k, cardinality);
      }
      inline uint32_t countBitsPopcnt(const uint64_t * words, uint32_t low, uint32_t high) {
        return countBitsBody(words, low, high);
      }
      inline bool hasPopcnt() { return false; }
#endif

      inline uint32_t countBits(const uint64_t * words, uint32_t low, uint32_t high) {
        return hasPopcnt() ? countBitsPopcnt(words, low, high) : countBitsPortable(words, low, high);
      }

    }  // namespace

    uint32_t countIn(const ContainerView & c, uint32_t low, uint32_t high) {
      switch (c.kind) {
        case Kind::array:
          return static_cast<uint32_t>(lowerBound(c.values, c.count, high + 1) - lowerBound(c.values, c.count, low));
        case Kind::bitset: {
          if (low == 0 && high == 0xFFFF && c.count >= 0) {
            return static_cast<uint32_t>(c.count);
          }
          return countBits(c.words, low, high);
        }
        case Kind::run: {
          uint32_t total = 0;
          int32_t k = firstRunReaching(c.values, c.count, low);
          for (; k < c.count && runStart(c.values, k) <= high; ++k) {
            const auto [start, end] = runWithin(c.values, k, low, high);
            total += end - start + 1;
          }
          return total;
        }
      }
      return 0;
    }

    size_t emitAscending(
      const ContainerView & c, uint32_t low, uint32_t high, uint32_t base, uint32_t * out, size_t capacity) {
      size_t written = 0;
      switch (c.kind) {
        case Kind::array: {
          const int32_t first = lowerBound(c.values, c.count, low);
          const size_t available = static_cast<size_t>(lowerBound(c.values, c.count, high + 1) - first);
          const size_t take = available < capacity ? available : capacity;
          const uint16_t * source = c.values + first;
          for (size_t i = 0; i < take; ++i) {
            out[i] = base | source[i];
          }
          return take;
        }
        case Kind::bitset:
          for (uint32_t w = low >> 6; w <= high >> 6 && written < capacity; ++w) {
            uint64_t word = c.words[w];
            if (w == low >> 6) word &= maskFrom(low & 63);
            if (w == high >> 6) word &= maskThrough(high & 63);
            // As many of the word's values as fit, counted first, so the loop tests no bound per value.
            const size_t bits = static_cast<size_t>(__builtin_popcountll(word));
            const size_t room = capacity - written;
            const size_t take = bits < room ? bits : room;
            const uint32_t wordBase = base | (w * 64);
            uint32_t * at = out + written;
            for (size_t i = 0; i < take; ++i) {
              at[i] = wordBase | static_cast<uint32_t>(__builtin_ctzll(word));
              word &= word - 1;
            }
            written += take;
          }
          return written;
        case Kind::run: {
          int32_t k = firstRunReaching(c.values, c.count, low);
          for (; k < c.count && runStart(c.values, k) <= high && written < capacity; ++k) {
            const auto [start, end] = runWithin(c.values, k, low, high);
            const size_t room = capacity - written;
            const size_t span = end - start + 1;
            const uint32_t take = static_cast<uint32_t>(span < room ? span : room);
            for (uint32_t i = 0; i < take; ++i) {
              out[written + i] = base | (start + i);
            }
            written += take;
          }
          return written;
        }
      }
      return written;
    }

    size_t emitDescending(
      const ContainerView & c, uint32_t low, uint32_t high, uint32_t base, uint32_t * out, size_t capacity) {
      // Each kind works out first how many values it can take, so the copying loops test no bound per value.
      size_t written = 0;
      switch (c.kind) {
        case Kind::array: {
          const int32_t first = lowerBound(c.values, c.count, low);
          const int32_t past = lowerBound(c.values, c.count, high + 1);
          const size_t available = static_cast<size_t>(past - first);
          const size_t take = available < capacity ? available : capacity;
          for (size_t i = 0; i < take; ++i) {
            out[i] = base | c.values[static_cast<size_t>(past) - 1 - i];
          }
          return take;
        }
        case Kind::bitset:
          for (int32_t w = static_cast<int32_t>(high >> 6); w >= static_cast<int32_t>(low >> 6) && written < capacity;
               --w) {
            uint64_t word = c.words[w];
            if (static_cast<uint32_t>(w) == low >> 6) word &= maskFrom(low & 63);
            if (static_cast<uint32_t>(w) == high >> 6) word &= maskThrough(high & 63);
            size_t bits = static_cast<size_t>(__builtin_popcountll(word));
            const size_t room = capacity - written;
            // Only the highest values fit: the lowest bits are dropped first.
            for (; bits > room; --bits) {
              word &= word - 1;
            }
            // The word's values come out lowest first, so they are stored from the end of their span backwards.
            const uint32_t wordBase = base | (static_cast<uint32_t>(w) * 64);
            uint32_t * at = out + written + bits;
            while (word != 0) {
              *--at = wordBase | static_cast<uint32_t>(__builtin_ctzll(word));
              word &= word - 1;
            }
            written += bits;
          }
          return written;
        case Kind::run:
          for (int32_t k = runAtOrBefore(c.values, c.count, high); k >= 0 && runEnd(c.values, k) >= low &&
                                                                   written < capacity;
               --k) {
            const auto [start, end] = runWithin(c.values, k, low, high);
            const size_t room = capacity - written;
            const size_t span = end - start + 1;
            const uint32_t take = static_cast<uint32_t>(span < room ? span : room);
            for (uint32_t i = 0; i < take; ++i) {
              out[written + i] = base | (end - i);
            }
            written += take;
          }
          return written;
      }
      return written;
    }

    uint32_t selectIn(const ContainerView & c, uint32_t k, uint32_t cardinality) {
      switch (c.kind) {
        case Kind::array:
          return c.values[k];
        case Kind::bitset:
          return hasPopcnt() ? selectBitPopcnt(c.words, k, cardinality) : selectBitPortable(c.words, k, cardinality);
        case Kind::run:
          if (k < cardinality / 2) {
            for (int32_t r = 0; r < c.count; ++r) {
              const uint32_t length = static_cast<uint32_t>(c.values[2 * r + 1]) + 1;
              if (k < length) {
                return runStart(c.values, r) + k;
              }
              k -= length;
            }
          } else {
            uint32_t fromTop = cardinality - 1 - k;
            for (int32_t r = c.count - 1; r >= 0; --r) {
              const uint32_t length = static_cast<uint32_t>(c.values[2 * r + 1]) + 1;
              if (fromTop < length) {
                return runEnd(c.values, r) - fromTop;
              }
              fromTop -= length;
            }
          }
          return 0;
      }
      return 0;
    }

  }  // namespace search

  namespace navigation {

    kernels::KernelLevel bitsetRankLevel() {
      constexpr kernels::KernelLevel levels[] = {kernels::KernelLevel::portable, kernels::KernelLevel::popcnt};
#if defined(__x86_64__) || defined(__i386__)
      return kernels::highestAtOrBelow(levels, kernels::chosenLevel());
#else
      return levels[0];
#endif
    }

  }  // namespace navigation

}  // namespace bitmap32
