#ifndef BITMAP32_CORE_ENGINE_EXTRACT_H
#define BITMAP32_CORE_ENGINE_EXTRACT_H

// Writing a bitmap's values out as 32-bit integers, in ascending order: whole (toUint32Array) or in batches from a
// cursor (the buffered iterator behind for...of, toArray and toSet). Arrays are widened with vector moves, bitsets
// expanded with AVX-512 compress or a per-byte table, runs written with vector stores; the routines are those of the
// process's kernel level (kernels/levels.h).

#include <roaring/roaring.h>

#include <cstdint>

#include "kernels/levels.h"

namespace bitmap32 {
  namespace engine {

    /**
     * Where a batched walk stands: the container index and, within the container, the next array index, the next
     * bit of a bitset, or the run index and the offset into that run. Valid only while the bitmap is unchanged.
     */
    struct ValueCursor {
      int32_t container = 0;
      uint32_t position = 0;
      uint32_t run = 0;
    };

    /** Writes the next values after the cursor, at most capacity of them, and moves the cursor past them. */
    uint32_t readValues(const roaring_bitmap_t & bitmap, ValueCursor & cursor, uint32_t * out, uint32_t capacity);

    /**
     * Writes the values, at most cardinality of them, and returns how many it wrote: all of them when cardinality is
     * the bitmap's. roaring_bitmap_to_uint32_array, faster.
     */
    uint64_t writeAllValues(const roaring_bitmap_t & bitmap, uint32_t * out, uint64_t cardinality);

    /**
     * A stretch of the compact form's packed values (core/sparse_packing.h): ranks first to end - 1, from group on,
     * whose implied bits are its index shifted left by shift; lows holds 3 or 2 bytes a value and at least 32 bytes
     * past the last value's.
     */
    struct PackedRange {
      const uint32_t * table;
      const unsigned char * lows;
      uint32_t group;
      uint32_t first;
      uint32_t end;
      uint32_t shift;
    };

    /** Writes the range's values (end - first of them) to out, decoding width bytes a value (3 or 2). */
    void readPacked(uint32_t width, const PackedRange & range, uint32_t * out);

    /** The level whose routines the walks run: the process's level, or the best one below it with routines here. */
    kernels::KernelLevel extractionLevel();

    /**
     * Makes the process walk with the routines of the given level (at most the process's level) from now on; for
     * the differential fuzz target, which checks every level against the library. Not thread-safe: call before any
     * walk.
     */
    void useExtractionLevel(kernels::KernelLevel level);

  }  // namespace engine
}  // namespace bitmap32

#endif
