#ifndef BITMAP32_NAVIGATION_H
#define BITMAP32_NAVIGATION_H

// Moving through a bitmap without walking it: the value at or after a point, the absent value at or before one,
// the values of a range (either direction, in batches) and the values from a rank on. Each query finds its
// container by binary search over the keys and then works inside that container only; reading a range costs the
// values read. Needs no V8 or Node.js header.

#include <roaring/roaring.h>


#include <cstddef>
#include <cstdint>
#include <memory>

namespace bitmap32 {

  namespace navigation {

    /** The values of a bitmap, one 32-bit value or one flag per call; none is set when the answer is "none". */
    bool nextValue(const roaring_bitmap_t & bitmap, uint32_t x, uint32_t & out);
    bool previousValue(const roaring_bitmap_t & bitmap, uint32_t x, uint32_t & out);
    bool nextAbsentValue(const roaring_bitmap_t & bitmap, uint32_t x, uint32_t & out);
    bool previousAbsentValue(const roaring_bitmap_t & bitmap, uint32_t x, uint32_t & out);

    /** The number of values in [from, to), with from <= to <= 2^32. */
    uint64_t countRange(const roaring_bitmap_t & bitmap, uint64_t from, uint64_t to);

    /**
     * Writes at most capacity values of [from, to) into out, ascending from from or, when descending, descending
     * from to - 1, and returns how many it wrote. A caller reading on continues after the last value written.
     */
    size_t readRange(
      const roaring_bitmap_t & bitmap, uint64_t from, uint64_t to, bool descending, uint32_t * out, size_t capacity);

    /**
     * The number of values before each container: entry i counts the values of containers 0..i-1, and the entry
     * after the last container is the cardinality. Built in one pass over the containers, so that a query by rank
     * costs a binary search instead of that pass.
     */
    class RankIndex {
     public:
      /** Builds the index of bitmap; false when the memory for it could not be had (the index is then empty). */
      bool build(const roaring_bitmap_t & bitmap);

      /** The value of the given rank (0-based) in the bitmap the index was built from; false when rank >= size. */
      bool select(const roaring_bitmap_t & bitmap, uint64_t rank, uint32_t & out) const;

      /** The values of ranks rank, rank + 1, ... ascending, at most capacity of them; returns how many it wrote. */
      size_t readFrom(const roaring_bitmap_t & bitmap, uint64_t rank, uint32_t * out, size_t capacity) const;

      void clear() {
        this->before.reset();
        this->count = 0;
      }

     private:
      /** Where a rank lies: the container index and the low 16 bits of its value. */
      struct Position {
        int32_t container = 0;
        uint32_t low = 0;
      };
      bool locate(const roaring_bitmap_t & bitmap, uint64_t rank, Position & at) const;

      struct FreeDeleter {
        void operator()(uint64_t * p) const;
      };
      std::unique_ptr<uint64_t[], FreeDeleter> before;
      size_t count = 0;  // entries: containers + 1
    };

  }  // namespace navigation

}  // namespace bitmap32

#endif
