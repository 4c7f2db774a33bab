#ifndef BITMAP32_CORE_BITMAP64_BUCKETS_H
#define BITMAP32_CORE_BITMAP64_BUCKETS_H

// Storage of a set of 64-bit values: a vector of buckets sorted by the high 32 bits of their values, each holding the
// low 32 bits, inline when there are few of them, else in a 32-bit Roaring bitmap (bucket.h). A bucket is never
// empty, so the bucket list alone tells whether the set is empty and which highs it spans. Only CRoaring's public
// roaring.h is used. Needs no V8 or Node.js header.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bucket.h"

namespace bitmap64 {

  inline uint32_t highOf(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
  inline uint32_t lowOf(uint64_t value) { return static_cast<uint32_t>(value); }
  inline uint64_t join(uint32_t high, uint32_t low) { return (static_cast<uint64_t>(high) << 32) | low; }

  /**
   * Widens n 32-bit lows, stored at span + lowsAt (lowsAt >= 4 * n), into the 64-bit values of one high at span,
   * front to back: value k is read from bytes lowsAt + 4k before bytes 8k to 8k + 8 are written, which never
   * overwrites a low not read yet. So a bucket's lows can be read into the upper half of the output itself.
   */
  inline void widenLows(unsigned char * span, size_t lowsAt, size_t n, uint32_t high) {
    const uint64_t top = static_cast<uint64_t>(high) << 32;
    for (size_t k = 0; k < n; ++k) {
      uint32_t low;
      std::memcpy(&low, span + lowsAt + 4 * k, 4);
      const uint64_t value = top | low;
      std::memcpy(span + 8 * k, &value, 8);
    }
  }

  /**
   * The buckets and the operations over them. Every operation either succeeds or reports an allocation failure by
   * returning false, leaving a valid (possibly partly changed) set behind; none throws.
   */
  class Buckets {
   public:
    std::vector<Bucket> list;

    Buckets() = default;
    Buckets(Buckets &&) = default;
    Buckets & operator=(Buckets &&) = default;
    Buckets(const Buckets &) = delete;
    Buckets & operator=(const Buckets &) = delete;

    bool empty() const { return this->list.empty(); }
    void clear() { this->list.clear(); }
    uint64_t cardinality() const;

    /** Index of the bucket with this high, or of the first bucket above it (list.size() when none is). */
    size_t lowerBound(uint32_t high) const;
    /** The bucket holding this high, or null. */
    const Bucket * find(uint32_t high) const;
    /** The bucket holding this high, made (empty and small) when missing. */
    Bucket & findOrInsert(uint32_t high);
    /** Drops the bucket at index when it holds no value. */
    void dropIfEmpty(size_t index);

    bool contains(uint64_t value) const;
    /** False when the value could not be stored; added tells whether it was new. */
    bool add(uint64_t value, bool & added);
    bool remove(uint64_t value);

    /**
     * Adds values[0, count), in any order. Runs of the same high go to the library in one call; values whose
     * buckets are missing are sorted into new buckets merged in at the end, so a bulk add never moves the list more
     * than once.
     */
    bool addMany(const uint64_t * values, size_t count);
    void removeMany(const uint64_t * values, size_t count);

    /** The copy of every bucket; false (and this left empty) when memory ran out. */
    bool copyFrom(const Buckets & other);

    // Ranges [start, end) with end up to 2^64, given as start and last = end - 1 (start <= last).
    bool addRange(uint64_t start, uint64_t last);
    void removeRange(uint64_t start, uint64_t last);
    bool containsRange(uint64_t start, uint64_t last) const;
    uint64_t rangeCardinality(uint64_t start, uint64_t last) const;

    uint64_t minimum() const;  // the set must not be empty
    uint64_t maximum() const;
    /**
     * Fills before with the number of values in the buckets ahead of each bucket, and the total last (list.size() + 1
     * entries), for rank and select to find a bucket by binary search. False when memory ran out.
     */
    bool countBefore(std::vector<uint64_t> & before) const;
    /** The number of values <= value; before as countBefore made it for the current content. */
    uint64_t rank(uint64_t value, const std::vector<uint64_t> & before) const;
    /** The value of the given 0-based rank; false when rank >= cardinality. before as for rank. */
    bool select(uint64_t rank, uint64_t & value, const std::vector<uint64_t> & before) const;
    /** The smallest value >= value; false when there is none. */
    bool next(uint64_t value, uint64_t & found) const;
    /** The largest value <= value; false when there is none. */
    bool previous(uint64_t value, uint64_t & found) const;

    /**
     * Writes the values from the given 0-based position into out[0, capacity) and returns how many it wrote; the
     * position is a bucket index and a rank inside that bucket, moved past what was written.
     */
    size_t read(size_t & bucket, uint64_t & offset, uint64_t * out, size_t capacity) const;

    /**
     * Native memory held, counting the bucket list (small buckets live in it) and each full bucket's bitmap
     * structure and containers; the number of containers goes to containers when given.
     */
    int64_t storageBytes(uint64_t * containers = nullptr) const;

    bool runOptimize();
    size_t shrinkToFit();
  };

  // Algebra, bucket by bucket. In-place forms change a; the others build out (which must be empty).
  bool andInPlace(Buckets & a, const Buckets & b);
  bool orInPlace(Buckets & a, const Buckets & b);
  bool xorInPlace(Buckets & a, const Buckets & b);
  bool andNotInPlace(Buckets & a, const Buckets & b);
  bool andOf(const Buckets & a, const Buckets & b, Buckets & out);
  bool orOf(const Buckets & a, const Buckets & b, Buckets & out);
  bool xorOf(const Buckets & a, const Buckets & b, Buckets & out);
  bool andNotOf(const Buckets & a, const Buckets & b, Buckets & out);

  uint64_t andCardinality(const Buckets & a, const Buckets & b);
  uint64_t orCardinality(const Buckets & a, const Buckets & b);
  uint64_t andNotCardinality(const Buckets & a, const Buckets & b);
  uint64_t xorCardinality(const Buckets & a, const Buckets & b);
  bool isSubset(const Buckets & a, const Buckets & b);
  bool isEqual(const Buckets & a, const Buckets & b);
  bool intersects(const Buckets & a, const Buckets & b);

}  // namespace bitmap64

#endif
