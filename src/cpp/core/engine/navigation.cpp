/*
 * Answers ordered queries on a bitmap: the nearest present or absent value, counts and reads of a
 * range, and access by rank. A 32-bit value is split into a 16-bit key, looked up among the sorted
 * container keys, and a 16-bit low part, handled by the search helpers inside a container; join
 * puts the two together again. RankIndex adds running totals of cardinalities: build has to come
 * first, then locate turns a rank into a container and a low value, from which select and readFrom
 * work. The totals describe the bitmap as it was at build time.
 */
#include "navigation.h"

#include <cstdlib>

#include "container_search.h"

namespace bitmap32 {

  namespace navigation {

    using search::Kind;
    using search::countIn;
    using search::emitAscending;
    using search::emitDescending;
    using search::lowerBound;
    using search::nextAbsentIn;
    using search::nextIn;
    using search::previousAbsentIn;
    using search::previousIn;
    using search::selectIn;

    namespace {

      /** The first container whose key is at least key. */
      inline int32_t keyIndexAtLeast(const roaring_bitmap_t & bitmap, uint32_t key) {
        // Gives the container count when all keys are smaller, so callers compare the index with
        // the count before reading a key.
        return lowerBound(containerKeys(bitmap), containerCount(bitmap), key);
      }

      // low has to be 0 to 65535: a negative "not found" result would overwrite the key bits, so
      // callers test for it first. Key 2 and low 5 give 0x00020005.
      inline uint32_t join(uint32_t key, int32_t low) { return (key << 16) | static_cast<uint32_t>(low); }

    }  // namespace

    // The smallest value at or above x, x included. False, with out untouched, when there is none.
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
        // The container of x's own key has nothing from x on, so the answer is the smallest value
        // of the following container.
        ++i;
      }
      if (i >= count) {
        return false;
      }
      // Any container here has a key above x's, so the search starts at 0 and not at x's low part.
      // It relies on containers not being empty. With keys 0 and 2, x = 0x00010005 gives the first
      // value of key 2.
      out = join(keys[i], nextIn(containerAt(bitmap, i), 0));
      return true;
    }

    // The largest value at or below x, x included. False, with out untouched, when there is none.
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
      if (i == 0) {
        return false;
      }
      // Right in each case that gets here: i is at x's own key with nothing low enough, at the
      // first larger key, or at the count, and the container before it holds the next smaller
      // values.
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
      // i and key advance together, so a mismatch means that key has no container. low restarts at
      // 0, as later keys are searched from their beginning.
      for (int32_t i = keyIndexAtLeast(bitmap, key);; ++i, ++key, low = 0) {
        if (i >= count || keys[i] != key) {
          // Without a container all values of the key are absent, so the position itself is the
          // answer: x on the first pass, the key's first value on later ones.
          out = join(key, static_cast<int32_t>(low));
          return true;
        }
        const int32_t found = nextAbsentIn(containerAt(bitmap, i), low);
        // 65536, one past the largest low value, means that no value is absent from low on.
        if (found < 65536) {
          out = join(key, found);
          return true;
        }
        // Ends the search before key could grow past 16 bits: everything from x to the largest
        // 32-bit value is present.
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
      for (int32_t i = keyIndexAtLeast(bitmap, key);; --i, --key, low = 0xFFFF) {
        // The index is tested before keys[i] is read. It falls below 0 when the containers run out
        // while key is still positive, and that key is then absent as a whole.
        if (i < 0 || i >= count || keys[i] != key) {
          out = join(key, static_cast<int32_t>(low));
          return true;
        }
        const int32_t found = previousAbsentIn(containerAt(bitmap, i), low);
        if (found >= 0) {
          out = join(key, found);
          return true;
        }
        // Tested before the loop's decrement, which would wrap the unsigned key around.
        if (key == 0) {
          return false;
        }
      }
    }

    // Counts the values in [from, to). The bounds are 64-bit so that to can be 2^32, which
    // includes the largest value.
    uint64_t countRange(const roaring_bitmap_t & bitmap, uint64_t from, uint64_t to) {
      if (from >= to) {
        return 0;
      }
      const int32_t count = containerCount(bitmap);
      const uint16_t * keys = containerKeys(bitmap);
      const uint32_t firstKey = static_cast<uint32_t>(from >> 16);
      // Uses the last included value, so a range that ends on a key boundary does not touch the
      // next container: to = 0x20000 gives key 1 and high 0xFFFF.
      const uint32_t lastKey = static_cast<uint32_t>((to - 1) >> 16);
      uint64_t total = 0;
      for (int32_t i = keyIndexAtLeast(bitmap, firstKey); i < count && keys[i] <= lastKey; ++i) {
        // Only the containers at the ends are trimmed. From 0x10005 to 0x30002, key 1 counts from
        // 5, key 2 in full and key 3 from 0 to 1.
        const uint32_t low = keys[i] == firstKey ? static_cast<uint32_t>(from & 0xFFFF) : 0;
        const uint32_t high = keys[i] == lastKey ? static_cast<uint32_t>((to - 1) & 0xFFFF) : 0xFFFF;
        total += countIn(containerAt(bitmap, i), low, high);
      }
      return total;
    }

    // Writes up to capacity values of [from, to) in the chosen direction and returns how many.
    // Both directions trim the containers at the range's ends in the same way.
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
        for (int32_t i = keyIndexAtLeast(bitmap, firstKey); i < count && keys[i] <= lastKey && written < capacity;
             ++i) {
          const uint32_t key = keys[i];
          // Each call gets only the room that is left, so the last container read may be cut
          // short.
          written += emitAscending(containerAt(bitmap, i), key == firstKey ? firstLow : 0,
            key == lastKey ? lastHigh : 0xFFFF, key << 16, out + written, capacity - written);
        }
        return written;
      }
      int32_t i = keyIndexAtLeast(bitmap, lastKey);
      // The lookup finds the first key at or above lastKey, but a descending read starts at the
      // last one at or below it. For an empty bitmap i becomes -1 and the loop is skipped.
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

    // Matches the malloc in build.
    void RankIndex::FreeDeleter::operator()(uint64_t * p) const { std::free(p); }

    bool RankIndex::build(const roaring_bitmap_t & bitmap) {
      this->clear();
      const int32_t containers = containerCount(bitmap);
      // One entry more than there are containers: before[i] is the number of values ahead of
      // container i, and the last entry is the total. Cardinalities 3 and 5 give 0, 3, 8.
      const size_t entries = static_cast<size_t>(containers) + 1;
      auto * before = static_cast<uint64_t *>(std::malloc(entries * sizeof(uint64_t)));
      if (before == nullptr) {
        return false;
      }
      this->before.reset(before);
      this->count = entries;
      before[0] = 0;
      for (int32_t i = 0; i < containers; ++i) {
        const ContainerView c = containerAt(bitmap, i);
        uint64_t cardinality;
        // The stored count is used where it is a number of values. A bitset's may be negative, and
        // other kinds do not store one, so those are counted.
        if (c.kind == Kind::array || (c.kind == Kind::bitset && c.count >= 0)) {
          cardinality = static_cast<uint64_t>(c.count);
        } else {
          cardinality = countIn(c, 0, 0xFFFF);
        }
        before[i + 1] = before[i] + cardinality;
      }
      return true;
    }

    // Finds the value with zero-based rank. False when the rank is not below the total.
    bool RankIndex::locate(const roaring_bitmap_t & bitmap, uint64_t rank, Position & at) const {
      const size_t containers = static_cast<size_t>(containerCount(bitmap));
      // The size test comes first because it guards the read of before[containers]. It compares
      // only the number of containers, not their contents.
      if (this->count != containers + 1 || rank >= this->before[containers]) {
        return false;
      }
      // The last container with fewer values before it than rank + 1.
      size_t low = 0, high = containers;
      // Keeps before[low] <= rank < before[high]. With 0, 3, 8 and rank 4, mid is 1 and 3 <= 4
      // moves low to 1, which leaves rank 1 within a container of 5 values.
      while (high - low > 1) {
        const size_t mid = low + (high - low) / 2;
        if (this->before[mid] <= rank) {
          low = mid;
        } else {
          high = mid;
        }
      }
      at.container = static_cast<int32_t>(low);
      at.low = selectIn(containerAt(bitmap, at.container), static_cast<uint32_t>(rank - this->before[low]),
        static_cast<uint32_t>(this->before[low + 1] - this->before[low]));
      return true;
    }

    bool RankIndex::select(const roaring_bitmap_t & bitmap, uint64_t rank, uint32_t & out) const {
      Position at;
      if (!this->locate(bitmap, rank, at)) {
        return false;
      }
      out = join(containerKeys(bitmap)[at.container], static_cast<int32_t>(at.low));
      return true;
    }

    // Reads ascending from the value of the given rank to the end of the bitmap or of the buffer.
    // Returns 0 for no room or a rank out of range.
    size_t RankIndex::readFrom(const roaring_bitmap_t & bitmap, uint64_t rank, uint32_t * out, size_t capacity) const {
      Position at;
      if (capacity == 0 || !this->locate(bitmap, rank, at)) {
        return 0;
      }
      // From the value of that rank on, without searching the keys again as a range read from that value would.
      const int32_t containers = containerCount(bitmap);
      const uint16_t * keys = containerKeys(bitmap);
      size_t written = 0;
      for (int32_t i = at.container; i < containers && written < capacity; ++i) {
        // Only the first container starts part way, at the located value, which is itself
        // included.
        written += emitAscending(containerAt(bitmap, i), i == at.container ? at.low : 0, 0xFFFF,
          static_cast<uint32_t>(keys[i]) << 16, out + written, capacity - written);
      }
      return written;
    }

  }  // namespace navigation

}  // namespace bitmap32
