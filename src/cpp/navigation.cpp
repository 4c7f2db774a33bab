/*
 * Answers ordered queries on a 32-bit roaring bitmap: the nearest present or absent value, counts
 * and reads over a range, and lookup by rank. A query splits a value into its high 16 bits, which
 * find a container by binary search over the sorted keys, and its low 16 bits, which a helper
 * resolves within that container according to its kind: array, bitset or run. The helpers work on
 * 16-bit positions and report a miss as -1 or 65536; the public functions turn that into a step to
 * a neighbouring container or a false result. RankIndex holds running totals of the container
 * sizes, so build must have succeeded for a bitmap before select can answer for it.
 */
#include "navigation.h"

#include <cstdlib>

#include "container_view.h"

namespace bitmap32 {

  namespace navigation {

    namespace {

      using Kind = ContainerView::Kind;
      // 1024 words of 64 bits give one bit to each of a container's 65536 positions.
      constexpr uint32_t wordCount = 1024;

      /** The first index whose value is at least v. */
      inline int32_t lowerBound(const uint16_t * values, int32_t count, uint32_t v) {
        // The answer stays within low..high, and high starts at count, so count is returned when
        // every value is below v or there are none. v is 32 bits wide so that callers can pass
        // 65536, which lies above any stored value.
        int32_t low = 0, high = count;
        while (low < high) {
          const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(low + high) >> 1);
          if (values[mid] < v) {
            low = mid + 1;
          } else {
            high = mid;
          }
        }
        return low;
      }

      // Runs are (start, length) pairs covering start..start+length, in increasing order, separated by at least
      // one absent value.
      inline uint32_t runStart(const uint16_t * runs, int32_t k) { return runs[2 * k]; }
      // The end is inclusive and the stored length is one less than the number of values: the pair
      // (10, 3) covers 10..13, four values. The sum is taken in 32 bits, so it does not wrap at
      // 16.
      inline uint32_t runEnd(const uint16_t * runs, int32_t k) { return static_cast<uint32_t>(runs[2 * k]) + runs[2 * k + 1]; }

      /** The last run that starts at or before v, or -1. */
      inline int32_t runAtOrBefore(const uint16_t * runs, int32_t count, uint32_t v) {
        // The search ends on the first run that starts after v, and the run before it is the
        // answer. With starts 5, 20, 40 and v = 25, low ends at 2 and 1 is returned; with v = 3,
        // low stays 0 and the result is -1.
        int32_t low = 0, high = count;
        while (low < high) {
          const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(low + high) >> 1);
          if (runStart(runs, mid) <= v) {
            low = mid + 1;
          } else {
            high = mid;
          }
        }
        return low - 1;
      }

      // bit must be 0..63, since shifting a 64-bit value by 64 is undefined; callers pass a
      // position masked with 63.
      inline uint64_t maskFrom(uint32_t bit) { return ~0ULL << bit; }
      // Bit 63 has its own case because the general formula would shift by 64. For bit 3 the
      // formula gives 0b1111, so the bit itself is included.
      inline uint64_t maskThrough(uint32_t bit) { return bit == 63 ? ~0ULL : (1ULL << (bit + 1)) - 1; }
      // Inverting the word turns a search for a clear bit into a search for a set one, so both bit
      // scans serve present and absent positions alike.
      inline uint64_t wordOf(const uint64_t * words, uint32_t w, bool absent) { return absent ? ~words[w] : words[w]; }

      /** The first bit at or after v that is set (or clear, when absent); 65536 when none. */
      int32_t bitAtOrAfter(const uint64_t * words, uint32_t v, bool absent) {
        uint32_t w = v >> 6;
        // Only the first word is masked, to hide the positions before v; later words count whole.
        // For v = 70 this is word 1 with its bits 0..5 cleared. The inversion has to come before
        // the mask, or the hidden bits would turn up as absent positions.
        uint64_t word = wordOf(words, w, absent) & maskFrom(v & 63);
        while (word == 0) {
          if (++w == wordCount) {
            return 65536;
          }
          word = wordOf(words, w, absent);
        }
        // The loop leaves only with a nonzero word, which __builtin_ctzll requires, its result
        // being undefined for 0.
        return static_cast<int32_t>(w * 64 + static_cast<uint32_t>(__builtin_ctzll(word)));
      }

      /** The last bit at or before v that is set (or clear, when absent); -1 when none. */
      int32_t bitAtOrBefore(const uint64_t * words, uint32_t v, bool absent) {
        uint32_t w = v >> 6;
        uint64_t word = wordOf(words, w, absent) & maskThrough(v & 63);
        while (word == 0) {
          // w is unsigned, so the test for word 0 must come before the decrement; otherwise w
          // would wrap to a huge index.
          if (w == 0) {
            return -1;
          }
          word = wordOf(words, --w, absent);
        }
        // 63 minus the number of leading zeros is the highest set bit. Word 1 with 6 as its top
        // bit has 57 leading zeros and gives 64 + 63 - 57 = 70.
        return static_cast<int32_t>(w * 64 + 63 - static_cast<uint32_t>(__builtin_clzll(word)));
      }

      // ---- one container; v, low and high are 16-bit positions ------------------------------------------------

      /** The first value at or after v, or -1. */
      int32_t nextIn(const ContainerView & c, uint32_t v) {
        switch (c.kind) {
          case Kind::array: {
            const int32_t i = lowerBound(c.values, c.count, v);
            return i < c.count ? c.values[i] : -1;
          }
          case Kind::bitset: {
            const int32_t found = bitAtOrAfter(c.words, v, false);
            // The scan reports a miss as 65536, while this function promises -1, so the value is
            // translated here.
            return found == 65536 ? -1 : found;
          }
          case Kind::run: {
            const int32_t k = runAtOrBefore(c.values, c.count, v);
            // Run k is the only one that can hold v: earlier runs end before it starts, and later
            // ones start after v.
            if (k >= 0 && v <= runEnd(c.values, k)) {
              return static_cast<int32_t>(v);
            }
            // v lies in a gap, so the next run's start is the answer. When k is -1, v comes before
            // all runs and this picks run 0.
            return k + 1 < c.count ? static_cast<int32_t>(runStart(c.values, k + 1)) : -1;
          }
        }
        return -1;
      }

      /** The last value at or before v, or -1. */
      int32_t previousIn(const ContainerView & c, uint32_t v) {
        switch (c.kind) {
          case Kind::array: {
            // The index before the first value at or above v + 1 is that of the last value at or
            // below v. For v = 65535 the search runs with 65536 and ends at count, which selects
            // the last value.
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
            // Run k starts at or before v, so the answer is v itself when the run reaches it, and
            // the run's end when v lies in the gap behind it.
            return static_cast<int32_t>(v < end ? v : end);
          }
        }
        return -1;
      }

      /** The first absent position at or after v; 65536 when every one from v on is present. */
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
            // For values 3, 4, 5, 9 and v = 4, at is 1 and offset 3. Index 2 still matches (5 -
            // 2), index 3 does not (9 - 3 = 6), so low ends at 3 and the result is 4 + (3 - 1) =
            // 6. A stretch that reaches 65535 gives 65536.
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
              // Neighbouring runs have at least one absent value between them, so the position
              // after the end needs no further check. A run that ends at 65535 gives 65536, the
              // value for none.
              return static_cast<int32_t>(runEnd(c.values, k)) + 1;
            }
            return static_cast<int32_t>(v);
          }
        }
        return static_cast<int32_t>(v);
      }

      /** The last absent position at or before v; -1 when every one up to v is present. */
      int32_t previousAbsentIn(const ContainerView & c, uint32_t v) {
        switch (c.kind) {
          case Kind::array: {
            const int32_t at = lowerBound(c.values, c.count, v);
            if (at == c.count || c.values[at] != v) {
              return static_cast<int32_t>(v);
            }
            // The same difference as in nextAbsentIn, searched to the left for the first index of
            // the stretch. For values 3, 4, 5, 9 and v = 5, at is 2 and offset 3; low ends at 0,
            // and the result is 5 - (2 - 0) - 1 = 2. A stretch that begins at 0 gives -1.
            const int32_t offset = static_cast<int32_t>(v) - at;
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
              return static_cast<int32_t>(runStart(c.values, k)) - 1;
            }
            return static_cast<int32_t>(v);
          }
        }
        return static_cast<int32_t>(v);
      }

      /** The number of values in low..high. */
      uint32_t countIn(const ContainerView & c, uint32_t low, uint32_t high) {
        switch (c.kind) {
          case Kind::array:
            return static_cast<uint32_t>(lowerBound(c.values, c.count, high + 1) - lowerBound(c.values, c.count, low));
          case Kind::bitset: {
            // The stored count answers for the whole container without reading its words. A
            // negative count is no cardinality, so the bits are counted then.
            if (low == 0 && high == 0xFFFF && c.count >= 0) {
              return static_cast<uint32_t>(c.count);
            }
            uint32_t total = 0;
            for (uint32_t w = low >> 6; w <= high >> 6; ++w) {
              uint64_t word = c.words[w];
              // The two masks are separate tests, not alternatives, because low and high may fall
              // in the same word, which then needs both. For low = 70 and high = 130, word 1 keeps
              // bits 6..63 and word 2 keeps bits 0..2.
              if (w == low >> 6) word &= maskFrom(low & 63);
              if (w == high >> 6) word &= maskThrough(high & 63);
              total += static_cast<uint32_t>(__builtin_popcountll(word));
            }
            return total;
          }
          case Kind::run: {
            uint32_t total = 0;
            int32_t k = runAtOrBefore(c.values, c.count, low);
            // The run found at or before low may end before it, and there may be none at all (-1);
            // in both cases the first run to count is the next one.
            if (k < 0 || runEnd(c.values, k) < low) {
              ++k;
            }
            for (; k < c.count && runStart(c.values, k) <= high; ++k) {
              // Each run is clipped to low..high before it is counted: run 10..20 within 15..18
              // adds 18 - 15 + 1 = 4.
              const uint32_t start = runStart(c.values, k) > low ? runStart(c.values, k) : low;
              const uint32_t end = runEnd(c.values, k) < high ? runEnd(c.values, k) : high;
              total += end - start + 1;
            }
            return total;
          }
        }
        return 0;
      }

      /** Writes up to capacity values of low..high, ascending, each joined with base; returns how many. */
      size_t emitAscending(
        const ContainerView & c, uint32_t low, uint32_t high, uint32_t base, uint32_t * out, size_t capacity) {
        size_t written = 0;
        switch (c.kind) {
          case Kind::array: {
            // Two searches fix the stretch to copy in advance, so the loop needs no test against
            // high or capacity. The low 16 bits of base must be zero, since it is joined by a
            // bitwise or.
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
              const uint32_t wordBase = base | (w * 64);
              while (word != 0 && written < capacity) {
                out[written++] = wordBase | static_cast<uint32_t>(__builtin_ctzll(word));
                // Clears the lowest set bit, the one just written, so the bits come out in
                // ascending order.
                word &= word - 1;
              }
            }
            return written;
          case Kind::run: {
            int32_t k = runAtOrBefore(c.values, c.count, low);
            if (k < 0 || runEnd(c.values, k) < low) {
              ++k;
            }
            for (; k < c.count && runStart(c.values, k) <= high && written < capacity; ++k) {
              const uint32_t start = runStart(c.values, k) > low ? runStart(c.values, k) : low;
              const uint32_t end = runEnd(c.values, k) < high ? runEnd(c.values, k) : high;
              const size_t room = capacity - written;
              const size_t span = end - start + 1;
              // A run longer than the room left is cut short: 10 values with room for 4 write the
              // first 4, and the outer loop then stops on capacity.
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

      /** Writes up to capacity values of low..high, descending, each joined with base; returns how many. */
      size_t emitDescending(
        const ContainerView & c, uint32_t low, uint32_t high, uint32_t base, uint32_t * out, size_t capacity) {
        size_t written = 0;
        switch (c.kind) {
          case Kind::array: {
            const int32_t first = lowerBound(c.values, c.count, low);
            for (int32_t i = lowerBound(c.values, c.count, high + 1) - 1; i >= first && written < capacity; --i) {
              out[written++] = base | c.values[i];
            }
            return written;
          }
          case Kind::bitset:
            // w is signed so that the loop can end at -1 when low lies in word 0; an unsigned
            // index would never drop below 0.
            for (int32_t w = static_cast<int32_t>(high >> 6); w >= static_cast<int32_t>(low >> 6) && written < capacity;
                 --w) {
              uint64_t word = c.words[w];
              if (static_cast<uint32_t>(w) == low >> 6) word &= maskFrom(low & 63);
              if (static_cast<uint32_t>(w) == high >> 6) word &= maskThrough(high & 63);
              const uint32_t wordBase = base | (static_cast<uint32_t>(w) * 64);
              while (word != 0 && written < capacity) {
                const uint32_t top = 63 - static_cast<uint32_t>(__builtin_clzll(word));
                out[written++] = wordBase | top;
                word &= ~(1ULL << top);
              }
            }
            return written;
          case Kind::run:
            // Starts at the last run that begins at or before high and walks back until a run ends
            // before low.
            for (int32_t k = runAtOrBefore(c.values, c.count, high); k >= 0 && runEnd(c.values, k) >= low &&
                                                                     written < capacity;
                 --k) {
              const uint32_t start = runStart(c.values, k) > low ? runStart(c.values, k) : low;
              const uint32_t end = runEnd(c.values, k) < high ? runEnd(c.values, k) : high;
              // v stays one above the value written, so the unsigned counter can reach position 0
              // without wrapping: for 0..2 it takes 3, 2, 1 and writes 2, 1, 0.
              for (uint32_t v = end + 1; v > start && written < capacity; --v) {
                out[written++] = base | (v - 1);
              }
            }
            return written;
        }
        return written;
      }

      /** The value of rank k (0-based) inside a container that holds more than k values. */
      uint32_t selectIn(const ContainerView & c, uint32_t k) {
        switch (c.kind) {
          case Kind::array:
            return c.values[k];
          case Kind::bitset:
            // Whole words are skipped by their bit counts while k shrinks to a rank within the
            // word that holds it. With 5 bits in word 0, rank 7 becomes rank 2 in word 1.
            for (uint32_t w = 0; w < wordCount; ++w) {
              uint64_t word = c.words[w];
              const uint32_t bits = static_cast<uint32_t>(__builtin_popcountll(word));
              if (k < bits) {
                // Dropping the k lowest set bits leaves the value of rank k as the lowest one.
                for (; k > 0; --k) {
                  word &= word - 1;
                }
                return w * 64 + static_cast<uint32_t>(__builtin_ctzll(word));
              }
              k -= bits;
            }
            return 0;
          case Kind::run:
            for (int32_t r = 0; r < c.count; ++r) {
              const uint32_t length = static_cast<uint32_t>(c.values[2 * r + 1]) + 1;
              if (k < length) {
                return runStart(c.values, r) + k;
              }
              k -= length;
            }
            return 0;
        }
        return 0;
      }

      /** The first container whose key is at least key. */
      inline int32_t keyIndexAtLeast(const roaring_bitmap_t & bitmap, uint32_t key) {
        // Keys are sorted 16-bit values like those of an array container, so the same search
        // serves; the result is the container count when every key is smaller.
        return lowerBound(containerKeys(bitmap), containerCount(bitmap), key);
      }

      // low must be 0..65535: a miss value such as -1 or 65536 would spill into the key bits, so
      // callers test for it first where it can occur. join(2, 5) is 131077.
      inline uint32_t join(uint32_t key, int32_t low) { return (key << 16) | static_cast<uint32_t>(low); }

    }  // namespace

    bool nextValue(const roaring_bitmap_t & bitmap, uint32_t x, uint32_t & out) {
      const int32_t count = containerCount(bitmap);
      const uint16_t * keys = containerKeys(bitmap);
      const uint32_t key = x >> 16;
      int32_t i = keyIndexAtLeast(bitmap, key);
      if (i < count && keys[i] == key) {
        const int32_t found = nextIn(containerAt(bitmap, i), x & 0xFFFF);
        if (found >= 0) {
          out = join(key, found);
          return true;
        }
        // This container has nothing at or after x, so the answer is the smallest value of the
        // next one.
        ++i;
      }
      if (i >= count) {
        return false;
      }
      // The result is not tested for -1, so this relies on a stored container holding at least one
      // value.
      out = join(keys[i], nextIn(containerAt(bitmap, i), 0));
      return true;
    }

    bool previousValue(const roaring_bitmap_t & bitmap, uint32_t x, uint32_t & out) {
      const int32_t count = containerCount(bitmap);
      const uint16_t * keys = containerKeys(bitmap);
      const uint32_t key = x >> 16;
      int32_t i = keyIndexAtLeast(bitmap, key);
      if (i < count && keys[i] == key) {
        const int32_t found = previousIn(containerAt(bitmap, i), x & 0xFFFF);
        if (found >= 0) {
          out = join(key, found);
          return true;
        }
      }
      // i is the first container with a key at or above x's, so at 0 nothing smaller exists. When
      // i equals count, the step back below lands on the last container.
      if (i == 0) {
        return false;
      }
      --i;
      out = join(keys[i], previousIn(containerAt(bitmap, i), 0xFFFF));
      return true;
    }

    // A container that holds every value from the position on sends the search to the next key, so a stretch of
    // full containers costs one step each.
    bool nextAbsentValue(const roaring_bitmap_t & bitmap, uint32_t x, uint32_t & out) {
      const int32_t count = containerCount(bitmap);
      const uint16_t * keys = containerKeys(bitmap);
      uint32_t key = x >> 16;
      uint32_t low = x & 0xFFFF;
      // i and key advance together, so a key missing from the list shows up as a mismatch, and all
      // of its values are absent. After the first container the search starts from position 0.
      for (int32_t i = keyIndexAtLeast(bitmap, key);; ++i, ++key, low = 0) {
        if (i >= count || keys[i] != key) {
          out = join(key, static_cast<int32_t>(low));
          return true;
        }
        const int32_t found = nextAbsentIn(containerAt(bitmap, i), low);
        if (found < 65536) {
          out = join(key, found);
          return true;
        }
        // Has to be tested before key moves on: 0xFFFF is the highest key, and past it there is no
        // 32-bit value to return.
        if (key == 0xFFFF) {
          return false;
        }
      }
    }

    bool previousAbsentValue(const roaring_bitmap_t & bitmap, uint32_t x, uint32_t & out) {
      const int32_t count = containerCount(bitmap);
      const uint16_t * keys = containerKeys(bitmap);
      uint32_t key = x >> 16;
      uint32_t low = x & 0xFFFF;
      // Going down, a mismatch means that a whole key is absent, and its highest position, 0xFFFF,
      // is then the answer. i falls to -1 when the lowest container is full but smaller keys
      // remain.
      for (int32_t i = keyIndexAtLeast(bitmap, key);; --i, --key, low = 0xFFFF) {
        if (i < 0 || i >= count || keys[i] != key) {
          out = join(key, static_cast<int32_t>(low));
          return true;
        }
        const int32_t found = previousAbsentIn(containerAt(bitmap, i), low);
        if (found >= 0) {
          out = join(key, found);
          return true;
        }
        if (key == 0) {
          return false;
        }
      }
    }

    uint64_t countRange(const roaring_bitmap_t & bitmap, uint64_t from, uint64_t to) {
      // The range excludes to, and this test also keeps to - 1 from wrapping when to is 0. Being
      // 64 bits wide, to can be 2^32, which takes in the highest value.
      if (from >= to) {
        return 0;
      }
      const int32_t count = containerCount(bitmap);
      const uint16_t * keys = containerKeys(bitmap);
      const uint32_t firstKey = static_cast<uint32_t>(from >> 16);
      const uint32_t lastKey = static_cast<uint32_t>((to - 1) >> 16);
      uint64_t total = 0;
      for (int32_t i = keyIndexAtLeast(bitmap, firstKey); i < count && keys[i] <= lastKey; ++i) {
        // Only the containers at the two ends are clipped. For from = 65530 and to = 65540, key 0
        // is counted over 65530..65535 and key 1 over 0..3.
        const uint32_t low = keys[i] == firstKey ? static_cast<uint32_t>(from & 0xFFFF) : 0;
        const uint32_t high = keys[i] == lastKey ? static_cast<uint32_t>((to - 1) & 0xFFFF) : 0xFFFF;
        total += countIn(containerAt(bitmap, i), low, high);
      }
      return total;
    }

    size_t readRange(
      const roaring_bitmap_t & bitmap, uint64_t from, uint64_t to, bool descending, uint32_t * out, size_t capacity) {
      if (from >= to || capacity == 0) {
        return 0;
      }
      const int32_t count = containerCount(bitmap);
      const uint16_t * keys = containerKeys(bitmap);
      const uint32_t firstKey = static_cast<uint32_t>(from >> 16);
      const uint32_t lastKey = static_cast<uint32_t>((to - 1) >> 16);
      const uint32_t firstLow = static_cast<uint32_t>(from & 0xFFFF);
      const uint32_t lastHigh = static_cast<uint32_t>((to - 1) & 0xFFFF);
      size_t written = 0;
      if (!descending) {
        // Each container appends after the values already written and gets only the capacity left,
        // so out never receives more than capacity values.
        for (int32_t i = keyIndexAtLeast(bitmap, firstKey); i < count && keys[i] <= lastKey && written < capacity;
             ++i) {
          const uint32_t key = keys[i];
          written += emitAscending(containerAt(bitmap, i), key == firstKey ? firstLow : 0,
            key == lastKey ? lastHigh : 0xFFFF, key << 16, out + written, capacity - written);
        }
        return written;
      }
      int32_t i = keyIndexAtLeast(bitmap, lastKey);
      // The search may land on a key beyond the range or past the end of the list; one step back
      // gives the last container at or below lastKey, or -1 if there is none, in which case the
      // loop does not run.
      if (i == count || keys[i] > lastKey) {
        --i;
      }
      for (; i >= 0 && keys[i] >= firstKey && written < capacity; --i) {
        const uint32_t key = keys[i];
        written += emitDescending(containerAt(bitmap, i), key == firstKey ? firstLow : 0,
          key == lastKey ? lastHigh : 0xFFFF, key << 16, out + written, capacity - written);
      }
      return written;
    }

    // The array comes from std::malloc, so it has to be released with std::free, not delete.
    void RankIndex::FreeDeleter::operator()(uint64_t * p) const { std::free(p); }

    bool RankIndex::build(const roaring_bitmap_t & bitmap) {
      this->clear();
      const int32_t containers = containerCount(bitmap);
      // before[i] is the number of values in the containers ahead of i, and the extra last entry
      // is the total. Sizes 3 and 5 give 0, 3, 8; an empty bitmap gives a single 0.
      const size_t entries = static_cast<size_t>(containers) + 1;
      auto * before = static_cast<uint64_t *>(std::malloc(entries * sizeof(uint64_t)));
      if (before == nullptr) {
        return false;
      }
      // The member takes ownership at once; the local pointer of the same name only serves to fill
      // the array.
      this->before.reset(before);
      this->count = entries;
      before[0] = 0;
      for (int32_t i = 0; i < containers; ++i) {
        const ContainerView c = containerAt(bitmap, i);
        uint64_t cardinality;
        // For a run container, count is the number of runs, not of values, so its cardinality has
        // to be added up, as for a bitset with a negative count.
        if (c.kind == Kind::array || (c.kind == Kind::bitset && c.count >= 0)) {
          cardinality = static_cast<uint64_t>(c.count);
        } else {
          cardinality = countIn(c, 0, 0xFFFF);
        }
        before[i + 1] = before[i] + cardinality;
      }
      return true;
    }

    bool RankIndex::select(const roaring_bitmap_t & bitmap, uint64_t rank, uint32_t & out) const {
      const size_t containers = static_cast<size_t>(containerCount(bitmap));
      // The size test comes first, as it guards the read of the total. It compares only the number
      // of containers, so the caller must keep the index in step with the bitmap. A rank equal to
      // the total is already out of range, ranks being 0-based.
      if (this->count != containers + 1 || rank >= this->before[containers]) {
        return false;
      }
      // The last container with fewer values before it than rank + 1.
      size_t low = 0, high = containers;
      // before[low] <= rank < before[high] holds throughout. With 0, 3, 8 and rank 4, mid is 1 and
      // low moves there, which leaves container 1 and rank 4 - 3 = 1 within it.
      while (high - low > 1) {
        const size_t mid = low + (high - low) / 2;
        if (this->before[mid] <= rank) {
          low = mid;
        } else {
          high = mid;
        }
      }
      const int32_t i = static_cast<int32_t>(low);
      out = join(containerKeys(bitmap)[i],
        static_cast<int32_t>(selectIn(containerAt(bitmap, i), static_cast<uint32_t>(rank - this->before[low]))));
      return true;
    }

  }  // namespace navigation

}  // namespace bitmap32
