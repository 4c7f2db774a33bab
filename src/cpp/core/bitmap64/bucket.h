#ifndef BITMAP32_CORE_BITMAP64_BUCKET_H
#define BITMAP32_CORE_BITMAP64_BUCKET_H

// One bucket of a 64-bit set: the values sharing one high 32-bit half, by their low halves. A bucket of at most
// smallCapacity values keeps them inline, sorted, with no allocation (values spread over 2^64 nearly all sit alone in
// their bucket, and a whole 32-bit bitmap costs several allocations each); a larger one holds a library 32-bit bitmap.
//
// The small form stands exactly for the library bitmap of the same values in array containers: that is what the
// library builds for so few values, its portable image is written byte for byte as the library writes it, and a full
// bucket goes back to the small form only when its image is that same image. So every bucket serializes, and every
// library call made on its behalf answers, exactly as if all buckets were library bitmaps. Only CRoaring's public
// roaring.h is used. Needs no V8 or Node.js header.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "../engine/engine.h"

namespace bitmap64 {

  /** One library-allocated 32-bit bitmap, owned by the engine's type for those. */
  using BitmapPtr = bitmap32::engine::BitmapPtr;

  /**
   * Values a bucket keeps inline. Two: the library never turns an array of two values into a run (the run takes as
   * many bytes), so a small bucket is already what runOptimize would make of it.
   */
  constexpr uint32_t smallCapacity = 2;

  /** Bytes of the largest portable image of a small bucket (two values in two array containers). */
  constexpr size_t smallImageCapacity = 8 + 2 * 8 + 2 * 2;

  class Bucket {
   public:
    uint32_t high = 0;

    Bucket() = default;
    /** The small bucket of lows[0, count), sorted and distinct, count <= smallCapacity (0 only while being built). */
    Bucket(uint32_t high, const uint32_t * lows, uint32_t count);
    /** A full bucket adopting bits (not null); settle() turns it small when it holds so few values. */
    Bucket(uint32_t high, BitmapPtr bits) : high(high), bits(std::move(bits)) {}

    Bucket(Bucket &&) = default;
    Bucket & operator=(Bucket &&) = default;
    Bucket(const Bucket &) = delete;
    Bucket & operator=(const Bucket &) = delete;

    bool isSmall() const { return !this->bits; }
    /** Small buckets: their values, sorted. */
    uint32_t smallCount() const { return this->count; }
    const uint32_t * smallLows() const { return this->lows; }
    /** Full buckets: their bitmap. */
    roaring_bitmap_t * bitmap() const { return this->bits.get(); }

    uint64_t cardinality() const;
    bool empty() const;
    bool contains(uint32_t low) const;
    uint32_t minimum() const;  // not empty
    uint32_t maximum() const;
    /** The number of values <= low. */
    uint64_t rank(uint32_t low) const;
    /** The value of the given 0-based rank; false when there is none. */
    bool select(uint32_t rank, uint32_t & low) const;
    /** The smallest value >= low; false when there is none. */
    bool next(uint32_t low, uint32_t & found) const;
    /** The largest value <= low; false when there is none. */
    bool previous(uint32_t low, uint32_t & found) const;
    /** Writes the values of ranks [offset, offset + n) to out (n values must be there). */
    void read(uint64_t offset, size_t n, uint32_t * out) const;

    /** False when memory ran out (the bucket unchanged); added tells whether the value was new. */
    bool add(uint32_t low, bool & added);
    /** Adds lows[0, n), in any order; false when memory ran out (a valid bucket left behind). */
    bool addMany(const uint32_t * lows, size_t n);
    bool remove(uint32_t low);
    /** Removes the values in [first, last]. */
    void removeRange(uint32_t first, uint32_t last);

    /** The library bitmap of a small bucket (its form until then); null when memory ran out. */
    roaring_bitmap_t * makeFull();
    /** A full bucket holding no more than smallCapacity values, all in array containers, becomes small. */
    void settle();

    /** Gives up a full bucket's bitmap without freeing it, leaving an empty small bucket (for views over bitmaps owned elsewhere). */
    roaring_bitmap_t * releaseBitmap() {
      this->count = 0;
      return this->bits.release();
    }

    /** A new library bitmap of this bucket's values (a copy of a full one); null when memory ran out. */
    BitmapPtr toBitmap() const;
    /** The copy of this bucket into out; false when memory ran out. */
    bool copyTo(Bucket & out) const;

    size_t portableSize() const;
    /** Writes the portable 32-bit image into out[0, portableSize()) and returns its length. */
    size_t writePortable(unsigned char * out) const;

    /**
     * Native memory held beyond the bucket record itself (none for a small bucket): the bitmap's structure, its
     * container array and containers. The number of containers is added to containers.
     */
    int64_t storageBytes(uint64_t & containers) const;
    bool runOptimize();
    size_t shrinkToFit();

   private:
    uint32_t count = 0;
    uint32_t lows[smallCapacity] = {};
    BitmapPtr bits;

    /** Inserts low into the sorted inline values; there must be room. */
    void insertSmall(uint32_t low);
  };

  /** Whether a full bitmap holds more than limit values, found without counting all of them. */
  inline bool holdsMoreThan(const roaring_bitmap_t * bits, uint32_t limit) {
    uint32_t ignored = 0;
    return roaring_bitmap_select(bits, limit, &ignored);
  }

}  // namespace bitmap64

#endif
