// Range reads, absent-value searches and range flips over the buckets.
#include "navigation.h"


#include "../engine/navigation.h"

namespace bitmap64 {

  namespace {

    constexpr uint64_t bucketEnd = uint64_t{1} << 32;

    /** The values of [from, to) (to <= 2^32) of one bucket, as the 32-bit engine's readRange gives them. */
    size_t readBucket(const Bucket & b, uint64_t from, uint64_t to, bool descending, uint32_t * out, size_t capacity) {
      if (!b.isSmall()) {
        return bitmap32::navigation::readRange(*b.bitmap(), from, to, descending, out, capacity);
      }
      const uint32_t * lows = b.smallLows();
      const uint32_t count = b.smallCount();
      size_t n = 0;
      for (uint32_t k = 0; k < count && n < capacity; ++k) {
        const uint32_t low = lows[descending ? count - 1 - k : k];
        if (low >= from && low < to) {
          out[n++] = low;
        }
      }
      return n;
    }

    /** Reads one bucket's share of the range into out[0, room), its lows in the upper half first (widenLows). */
    size_t readWidened(const Bucket & b, uint64_t from, uint64_t to, bool descending, uint64_t * out, size_t room) {
      unsigned char * span = reinterpret_cast<unsigned char *>(out);
      const size_t n = readBucket(b, from, to, descending, reinterpret_cast<uint32_t *>(span + 4 * room), room);
      widenLows(span, 4 * room, n, b.high);
      return n;
    }

    /** The first value >= low that the inline values do not hold; false when they hold all up to 2^32 - 1. */
    bool smallNextAbsent(const Bucket & b, uint32_t low, uint32_t & out) {
      uint64_t candidate = low;
      for (uint32_t k = 0; k < b.smallCount(); ++k) {
        if (b.smallLows()[k] == candidate) {
          ++candidate;
        }
      }
      out = static_cast<uint32_t>(candidate);
      return candidate < bucketEnd;
    }

    /** The last value <= low that the inline values do not hold; false when they hold all from 0. */
    bool smallPreviousAbsent(const Bucket & b, uint32_t low, uint32_t & out) {
      int64_t candidate = low;
      for (uint32_t k = b.smallCount(); k-- > 0;) {
        if (b.smallLows()[k] == candidate) {
          --candidate;
        }
      }
      out = static_cast<uint32_t>(candidate);
      return candidate >= 0;
    }

  }  // namespace

  size_t readRange(const Buckets & set, uint64_t start, uint64_t last, bool descending, uint64_t * out, size_t capacity) {
    const uint32_t firstHigh = highOf(start);
    const uint32_t lastHigh = highOf(last);
    const size_t begin = set.lowerBound(firstHigh);
    size_t end = set.lowerBound(lastHigh);
    if (end < set.list.size() && set.list[end].high == lastHigh) {
      ++end;
    }
    size_t written = 0;
    for (size_t step = 0; step < end - begin && written < capacity; ++step) {
      const Bucket & b = set.list[descending ? end - 1 - step : begin + step];
      const uint64_t from = b.high == firstHigh ? lowOf(start) : 0;
      const uint64_t to = b.high == lastHigh ? uint64_t{lowOf(last)} + 1 : bucketEnd;
      written += readWidened(b, from, to, descending, out + written, capacity - written);
    }
    return written;
  }

  bool nextAbsent(const Buckets & set, uint64_t value, uint64_t & found) {
    for (;;) {
      const Bucket * b = set.find(highOf(value));
      uint32_t low = 0;
      if (b == nullptr || (b->isSmall() ? smallNextAbsent(*b, lowOf(value), low)
                                        : bitmap32::navigation::nextAbsentValue(*b->bitmap(), lowOf(value), low))) {
        found = b == nullptr ? value : join(b->high, low);
        return true;
      }
      // Every value of this bucket from the point on is held: go on at the next high.
      if (highOf(value) == 0xFFFFFFFFu) {
        return false;
      }
      value = join(highOf(value) + 1, 0);
    }
  }

  bool previousAbsent(const Buckets & set, uint64_t value, uint64_t & found) {
    for (;;) {
      const Bucket * b = set.find(highOf(value));
      uint32_t low = 0;
      if (b == nullptr || (b->isSmall() ? smallPreviousAbsent(*b, lowOf(value), low)
                                        : bitmap32::navigation::previousAbsentValue(*b->bitmap(), lowOf(value), low))) {
        found = b == nullptr ? value : join(b->high, low);
        return true;
      }
      if (highOf(value) == 0) {
        return false;
      }
      value = join(highOf(value) - 1, 0xFFFFFFFFu);
    }
  }

  bool flipRange(Buckets & set, uint64_t start, uint64_t last) {
    for (uint64_t high = highOf(start); high <= highOf(last); ++high) {
      const uint32_t first = high == highOf(start) ? lowOf(start) : 0;
      const uint32_t final = high == highOf(last) ? lowOf(last) : 0xFFFFFFFFu;
      Bucket * bucket = set.findOrInsert(static_cast<uint32_t>(high));
      if (bucket == nullptr) {
        return false;
      }
      const size_t index = static_cast<size_t>(bucket - set.list.data());
      roaring_bitmap_t * bits = bucket->makeFull();
      if (bits == nullptr) {
        set.dropIfEmpty(index);
        return false;
      }
      roaring_bitmap_flip_inplace(bits, first, uint64_t{final} + 1);
      bitmap32::engine::keepKindRule(*bits, first, uint64_t{final} + 1);
      bucket->settle();
      set.dropIfEmpty(index);
    }
    return true;
  }

}  // namespace bitmap64
