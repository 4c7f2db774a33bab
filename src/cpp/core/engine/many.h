#ifndef BITMAP32_CORE_ENGINE_MANY_H
#define BITMAP32_CORE_ENGINE_MANY_H

// The union and the symmetric difference of many bitmaps, key by key. The library's heap-based union merges whole
// bitmaps pairwise, which on many inputs of many small containers allocates and frees a container per pair and key;
// here the inputs' containers are grouped by key with one counting pass and each key's result is built once, in a
// scratch bitset (a lazy union with one count at the end) or, for a few values, by sorting them.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

namespace bitmap32 {
  namespace engine {

    /**
     * Builds the union (or, with exclusive, the symmetric difference) of the inputs into out, which must hold no
     * containers, with the containers roaring_bitmap_or_many_heap (roaring_bitmap_xor_many) makes. Returns false,
     * with out untouched, where this merge does not apply (an input holds run or shared containers, whose results
     * the library shapes its own way) or memory ran out: the caller then uses the library.
     */
    bool combineMany(size_t count, const roaring_bitmap_t * const * inputs, bool exclusive, roaring_bitmap_t & out);

    /**
     * The library's union of count bitmaps, as roaring_bitmap_or_many_heap makes it, except on CRoaring 0.2.x, whose
     * heap union loses run containers made by its lazy steps: there one union after the other. A library-allocated
     * bitmap, null when memory ran out.
     */
    roaring_bitmap_t * libraryUnion(uint32_t count, const roaring_bitmap_t ** inputs);

    /**
     * Puts the inputs in the order a many-input intersection folds them: by cardinality, smallest first, ties as
     * given. Each step can only shrink the partial result, so starting small makes every step cheap. False, with
     * the order unchanged, when memory ran out.
     */
    bool orderBySize(size_t count, const roaring_bitmap_t ** inputs);

    /**
     * The intersection of count >= 2 inputs, folded in the order given; once it is empty the rest are not read.
     * The containers of the result (and so its bytes) follow that order: a run container met through an array
     * stays an array. A library-allocated bitmap, null when memory ran out.
     */
    roaring_bitmap_t * intersectInOrder(size_t count, const roaring_bitmap_t * const * inputs);

  }  // namespace engine
}  // namespace bitmap32

#endif
