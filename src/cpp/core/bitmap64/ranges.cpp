// Ranges over 64-bit values, split at bucket boundaries into one closed 32-bit range per bucket.
#include "buckets.h"

namespace bitmap64 {

  namespace {

    /** The closed 32-bit range that [start, last] covers inside the bucket of the given high. */
    struct Slice {
      uint32_t first;
      uint32_t last;
    };

    inline Slice sliceOf(uint32_t high, uint64_t start, uint64_t last) {
      return Slice{high == highOf(start) ? lowOf(start) : 0, high == highOf(last) ? lowOf(last) : 0xFFFFFFFFu};
    }

    /**
     * roaring_bitmap_contains_range of CRoaring 0.2.66 trusts that the container of the range's last value exists;
     * both ends being present rules out the wrong answers and the out-of-bounds read it makes otherwise.
     */
    inline bool sliceContained(const Bucket & bucket, const Slice & slice) {
      if (!bucket.contains(slice.first) || !bucket.contains(slice.last)) {
        return false;
      }
      if (bucket.isSmall()) {
        // Both ends are held; a small bucket holds every value between them only when there are no more than
        // it can hold.
        return static_cast<uint64_t>(slice.last) - slice.first < smallCapacity &&
               bucket.rank(slice.last) - bucket.rank(slice.first) == slice.last - slice.first;
      }
      return roaring_bitmap_contains_range(bucket.bitmap(), slice.first, static_cast<uint64_t>(slice.last) + 1);
    }

  }  // namespace

  bool Buckets::addRange(uint64_t start, uint64_t last) {
    for (uint64_t high = highOf(start); high <= highOf(last); ++high) {
      const Slice slice = sliceOf(static_cast<uint32_t>(high), start, last);
      Bucket * bucket = this->findOrInsert(static_cast<uint32_t>(high));
      if (bucket == nullptr) {
        return false;
      }
      roaring_bitmap_t * bits = bucket->makeFull();
      if (bits == nullptr) {
        this->dropIfEmpty(static_cast<size_t>(bucket - this->list.data()));
        return false;
      }
      roaring_bitmap_add_range_closed(bits, slice.first, slice.last);
      bitmap32::engine::keepKindRule(*bits, slice.first, uint64_t{slice.last} + 1);
      bucket->settle();
    }
    return true;
  }

  void Buckets::removeRange(uint64_t start, uint64_t last) {
    // Only the buckets that exist are visited: the range may span up to 2^32 highs.
    size_t at = this->lowerBound(highOf(start));
    while (at < this->list.size() && this->list[at].high <= highOf(last)) {
      const Slice slice = sliceOf(this->list[at].high, start, last);
      this->list[at].removeRange(slice.first, slice.last);
      if (this->list[at].empty()) {
        this->list.erase(this->list.begin() + at);
      } else {
        ++at;
      }
    }
  }

  bool Buckets::containsRange(uint64_t start, uint64_t last) const {
    const uint64_t highs = static_cast<uint64_t>(highOf(last)) - highOf(start) + 1;
    size_t at = this->lowerBound(highOf(start));
    if (this->list.size() - at < highs) {
      return false;
    }
    for (uint64_t k = 0; k < highs; ++k, ++at) {
      const Bucket & bucket = this->list[at];
      if (bucket.high != highOf(start) + k || !sliceContained(bucket, sliceOf(bucket.high, start, last))) {
        return false;
      }
    }
    return true;
  }

  uint64_t Buckets::rangeCardinality(uint64_t start, uint64_t last) const {
    uint64_t total = 0;
    for (size_t at = this->lowerBound(highOf(start)); at < this->list.size() && this->list[at].high <= highOf(last); ++at) {
      const Slice slice = sliceOf(this->list[at].high, start, last);
      const Bucket & bucket = this->list[at];
      if (bucket.isSmall()) {
        total += bucket.rank(slice.last) - (slice.first == 0 ? 0 : bucket.rank(slice.first - 1));
        continue;
      }
      const roaring_bitmap_t * bits = bucket.bitmap();
      total += slice.first == 0 && slice.last == 0xFFFFFFFFu
                 ? roaring_bitmap_get_cardinality(bits)
                 : roaring_bitmap_range_cardinality(bits, slice.first, static_cast<uint64_t>(slice.last) + 1);
    }
    return total;
  }

}  // namespace bitmap64
