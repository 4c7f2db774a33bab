// Points inside one container: the value or the absent position next to a position.
#include "container_search.h"

namespace bitmap32 {

  namespace search {

    namespace {

      /** The first bit at or after v that is set (or clear, when absent); 65536 when none. */
      int32_t bitAtOrAfter(const uint64_t * words, uint32_t v, bool absent) {
        // Position v splits into word v / 64 and bit v % 64: for v = 70 the search starts in word
        // 1 with bits 0 to 5 masked off, so nothing before 70 can be found.
        uint32_t w = v >> 6;
        uint64_t word = wordOf(words, w, absent) & maskFrom(v & 63);
        while (word == 0) {
          // The index is checked before the next word is read, so a search that finds nothing
          // stops at the last word and reports one past the last position.
          if (++w == bitsetWords) {
            return 65536;
          }
          word = wordOf(words, w, absent);
        }
        // The loop leaves only with a nonzero word, which __builtin_ctzll needs: its result for
        // zero is undefined.
        return static_cast<int32_t>(w * 64 + static_cast<uint32_t>(__builtin_ctzll(word)));
      }

      /** The last bit at or before v that is set (or clear, when absent); -1 when none. */
      int32_t bitAtOrBefore(const uint64_t * words, uint32_t v, bool absent) {
        uint32_t w = v >> 6;
        uint64_t word = wordOf(words, w, absent) & maskThrough(v & 63);
        while (word == 0) {
          // w is unsigned, so word 0 has to be caught before the decrement, which would otherwise
          // wrap.
          if (w == 0) {
            return -1;
          }
          word = wordOf(words, --w, absent);
        }
        // 63 minus the leading zeros is the highest set bit: in word 1 with bit 6 highest, 64 + 63
        // - 57 = 70.
        return static_cast<int32_t>(w * 64 + 63 - static_cast<uint32_t>(__builtin_clzll(word)));
      }

    }  // namespace

    int32_t nextIn(const ContainerView & c, uint32_t v) {
      switch (c.kind) {
        case Kind::array: {
          const int32_t i = lowerBound(c.values, c.count, v);
          // The index equals count when all values are below v, and also for an empty array.
          return i < c.count ? c.values[i] : -1;
        }
        case Kind::bitset: {
          const int32_t found = bitAtOrAfter(c.words, v, false);
          // The bit search signals "none" with 65536, while callers of this function expect -1.
          return found == 65536 ? -1 : found;
        }
        case Kind::run: {
          // Only the last run starting at or before v can hold v; failing that, the next run's
          // start is the answer. With runs 10..15 and 30..32, v = 20 gives k = 0, which ends at
          // 15, so 30 is returned.
          const int32_t k = runAtOrBefore(c.values, c.count, v);
          if (k >= 0 && v <= runEnd(c.values, k)) {
            return static_cast<int32_t>(v);
          }
          // When v lies before the first run, k is -1 and k + 1 picks run 0 without a special
          // case.
          return k + 1 < c.count ? static_cast<int32_t>(runStart(c.values, k + 1)) : -1;
        }
      }
      return -1;
    }

    int32_t previousIn(const ContainerView & c, uint32_t v) {
      switch (c.kind) {
        case Kind::array: {
          // The first value above v sits one past the answer. For v = 65535 the bound is 65536,
          // which fits the 32-bit parameter and yields count.
          const int32_t i = lowerBound(c.values, c.count, v + 1) - 1;
          return i >= 0 ? c.values[i] : -1;
        }
        case Kind::bitset:
          return bitAtOrBefore(c.words, v, false);
        case Kind::run: {
          const int32_t k = runAtOrBefore(c.values, c.count, v);
          if (k < 0) {
            return -1;
          }
          const uint32_t end = runEnd(c.values, k);
          // A v inside the run is its own answer; a v in the gap after it falls back to the run's
          // last value.
          return static_cast<int32_t>(v < end ? v : end);
        }
      }
      return -1;
    }

    int32_t nextAbsentIn(const ContainerView & c, uint32_t v) {
      switch (c.kind) {
        case Kind::array: {
          const int32_t at = lowerBound(c.values, c.count, v);
          if (at == c.count || c.values[at] != v) {
            return static_cast<int32_t>(v);
          }
          // Distinct sorted values: values[j] - j never falls, and stays equal along a stretch of consecutive
          // values, so the end of the stretch that holds v is found by binary search.
          const int32_t offset = static_cast<int32_t>(v) - at;
          // Index at is known to belong to the stretch, so the search starts after it. With values
          // 4, 5, 6, 9 and v = 5, at is 1 and offset is 4; index 2 matches (6 - 2), index 3 does
          // not (9 - 3), so low ends at 3 and the result is 5 + 2 = 7.
          int32_t low = at + 1, high = c.count;
          while (low < high) {
            const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(low + high) >> 1);
            if (c.values[mid] - mid == offset) {
              low = mid + 1;
            } else {
              high = mid;
            }
          }
          return static_cast<int32_t>(v) + (low - at);
        }
        case Kind::bitset:
          return bitAtOrAfter(c.words, v, true);
        case Kind::run: {
          const int32_t k = runAtOrBefore(c.values, c.count, v);
          if (k >= 0 && v <= runEnd(c.values, k)) {
            // Neighbouring runs are separated by an absent value, so the position after the end
            // needs no check against the next run; a run ending at 65535 gives 65536.
            return static_cast<int32_t>(runEnd(c.values, k)) + 1;
          }
          return static_cast<int32_t>(v);
        }
      }
      return static_cast<int32_t>(v);
    }

    int32_t previousAbsentIn(const ContainerView & c, uint32_t v) {
      switch (c.kind) {
        case Kind::array: {
          const int32_t at = lowerBound(c.values, c.count, v);
          if (at == c.count || c.values[at] != v) {
            return static_cast<int32_t>(v);
          }
          const int32_t offset = static_cast<int32_t>(v) - at;
          // Looks for the first index of the stretch. With values 4, 5, 6, 9 and v = 6, at is 2
          // and low ends at 0, giving 6 - 2 - 1 = 3; a stretch that begins at value 0 gives -1.
          int32_t low = 0, high = at;
          while (low < high) {
            const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(low + high) >> 1);
            if (c.values[mid] - mid == offset) {
              high = mid;
            } else {
              low = mid + 1;
            }
          }
          return static_cast<int32_t>(v) - (at - low) - 1;
        }
        case Kind::bitset:
          return bitAtOrBefore(c.words, v, true);
        case Kind::run: {
          const int32_t k = runAtOrBefore(c.values, c.count, v);
          if (k >= 0 && v <= runEnd(c.values, k)) {
            // A run that starts at 0 gives -1, the "none" answer.
            return static_cast<int32_t>(runStart(c.values, k)) - 1;
          }
          return static_cast<int32_t>(v);
        }
      }
      return static_cast<int32_t>(v);
    }

  }  // namespace search

}  // namespace bitmap32
