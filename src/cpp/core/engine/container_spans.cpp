// Spans inside one container: counting, writing out and selecting by rank.
#include "container_search.h"

#include "kernels/ranks.h"

namespace bitmap32 {

  namespace search {

    namespace {

      // Both bounds are inclusive, as in countIn, which passes its own on unchanged.
      inline uint32_t countBits(const uint64_t * words, uint32_t low, uint32_t high) {
        return kernels::rankKernels().countBits(words, low, high);
      }

    }  // namespace

    uint32_t countIn(const ContainerView & c, uint32_t low, uint32_t high) {
      switch (c.kind) {
        case Kind::array:
          // The difference between the first index past high and the first index at or after low.
          // Values 2, 5, 9 with 3..9 give 3 - 1 = 2.
          return static_cast<uint32_t>(lowerBound(c.values, c.count, high + 1) - lowerBound(c.values, c.count, low));
        case Kind::bitset: {
          // The stored count answers for the full range without reading the words. A negative
          // count is no cardinality, so the bits are counted in that case.
          if (low == 0 && high == 0xFFFF && c.count >= 0) {
            return static_cast<uint32_t>(c.count);
          }
          return countBits(c.words, low, high);
        }
        case Kind::run: {
          uint32_t total = 0;
          // Runs before this one end below low and are skipped by binary search; from here on,
          // only the start has to be compared with high.
          int32_t k = firstRunReaching(c.values, c.count, low);
          for (; k < c.count && runStart(c.values, k) <= high; ++k) {
            const auto [start, end] = runWithin(c.values, k, low, high);
            // Both ends belong to the span, hence the + 1: run 10..15 clipped to 12..20 is 12..15,
            // which adds 4.
            total += end - start + 1;
          }
          return total;
        }
      }
      return 0;
    }

    // Output stops at capacity with the lowest values kept, so out needs room for no more than
    // that. The base is joined by OR, which gives the right value only if its low 16 bits are
    // zero.
    size_t emitAscending(
      const ContainerView & c, uint32_t low, uint32_t high, uint32_t base, uint32_t * out, size_t capacity) {
      size_t written = 0;
      switch (c.kind) {
        case Kind::array: {
          const int32_t first = lowerBound(c.values, c.count, low);
          // high + 1 is computed in 32 bits, so high = 65535 becomes 65536 and the bound is count.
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
            // When low and high fall in the same word both masks apply: 5..9 leaves bits 5 to 9 of
            // word 0.
            if (w == low >> 6) word &= maskFrom(low & 63);
            if (w == high >> 6) word &= maskThrough(high & 63);
            // As many of the word's values as fit, counted first, so the loop tests no bound per value.
            const size_t bits = static_cast<size_t>(__builtin_popcountll(word));
            const size_t room = capacity - written;
            const size_t take = bits < room ? bits : room;
            // w * 64 has its low six bits clear, so a bit index can be joined by OR: word 2, bit 3
            // gives 128 | 3 = 131.
            const uint32_t wordBase = base | (w * 64);
            uint32_t * at = out + written;
            for (size_t i = 0; i < take; ++i) {
              at[i] = wordBase | static_cast<uint32_t>(__builtin_ctzll(word));
              // Clears the lowest set bit, so the next round finds the next higher value. Bits
              // left over when room runs out are dropped, as written then equals capacity and ends
              // the outer loop.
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
            // A span holds at most 65536 values, so the smaller of span and room fits 32 bits
            // however large capacity is.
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
            // Reads backwards from the last value not above high, so a short capacity keeps the
            // highest values.
            out[i] = base | c.values[static_cast<size_t>(past) - 1 - i];
          }
          return take;
        }
        case Kind::bitset:
          // w is signed because the range may reach word 0: the loop then ends when w becomes -1,
          // where an unsigned index would wrap and stay above the limit.
          for (int32_t w = static_cast<int32_t>(high >> 6); w >= static_cast<int32_t>(low >> 6) && written < capacity;
               --w) {
            uint64_t word = c.words[w];
            if (static_cast<uint32_t>(w) == low >> 6) word &= maskFrom(low & 63);
            if (static_cast<uint32_t>(w) == high >> 6) word &= maskThrough(high & 63);
            size_t bits = static_cast<size_t>(__builtin_popcountll(word));
            const size_t room = capacity - written;
            // Only the highest values fit: the lowest bits are dropped first.
            for (; bits > room; --bits) {
              // With bits 1, 4 and 9 set and room for 2, bit 1 is cleared here, and 9 then 4 are
              // written.
              word &= word - 1;
            }
            // The word's values come out lowest first, so they are stored from the end of their span backwards.
            const uint32_t wordBase = base | (static_cast<uint32_t>(w) * 64);
            // After the trimming, bits equals the number of set bits left, so the backward writes
            // end exactly at out + written, right after the previous word's values.
            uint32_t * at = out + written + bits;
            while (word != 0) {
              *--at = wordBase | static_cast<uint32_t>(__builtin_ctzll(word));
              word &= word - 1;
            }
            written += bits;
          }
          return written;
        case Kind::run:
          // Starts at the last run that begins at or before high. Run ends fall as k does, so the
          // first run ending below low finishes the walk; k = -1, when no run qualifies, skips it.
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
          // The values are sorted and distinct, so the rank is the index.
          return c.values[k];
        case Kind::bitset:
          return kernels::rankKernels().selectBit(c.words, k, cardinality);
        case Kind::run:
          // Runs keep no running totals, so their lengths are added up from whichever end is
          // nearer to k. Both walks rely on cardinality being the exact total of the run lengths.
          if (k < cardinality / 2) {
            for (int32_t r = 0; r < c.count; ++r) {
              const uint32_t length = static_cast<uint32_t>(c.values[2 * r + 1]) + 1;
              if (k < length) {
                return runStart(c.values, r) + k;
              }
              k -= length;
            }
          } else {
            // The rank counted down from the highest value. With runs 0..3 and 10..15 (10 values),
            // k = 7 becomes 2, which is below the last run's length of 6, so the result is 15 - 2
            // = 13.
            uint32_t fromTop = cardinality - 1 - k;
            for (int32_t r = c.count - 1; r >= 0; --r) {
              const uint32_t length = static_cast<uint32_t>(c.values[2 * r + 1]) + 1;
              if (fromTop < length) {
                return runEnd(c.values, r) - fromTop;
              }
              fromTop -= length;
            }
          }
          // Reached only when the runs hold too few values for k, which the precondition on
          // cardinality rules out.
          return 0;
      }
      return 0;
    }

  }  // namespace search

}  // namespace bitmap32
