#ifndef BITMAP32_CORE_ENGINE_BULK_VALUES_H
#define BITMAP32_CORE_ENGINE_BULK_VALUES_H

// Adding and removing many values at once. The library inserts values one at a time, which on input in no
// particular order shifts its arrays of keys and values on nearly every insert; input that is not ascending is
// instead bucketed by container key and each container is built whole.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

namespace bitmap32 {
  namespace engine {

    /** True when every value is at least the one before it. */
    bool isAscending(const uint32_t * values, size_t count);

    /**
     * Builds the set of the given values (any order, repeats allowed) into bitmap, which must hold no containers.
     * The containers follow the library's kind rules exactly: a bitset for more than 4096 values, otherwise a sorted
     * array. Returns false, with bitmap still empty, when memory ran out.
     */
    bool buildFromValues(roaring_bitmap_t & bitmap, const uint32_t * values, size_t count);

    /** roaring_bitmap_add_many with the same resulting content and container kinds, faster on unsorted input. */
    void addValues(roaring_bitmap_t & bitmap, const uint32_t * values, size_t count);

    /**
     * roaring_bitmap_or_inplace(&target, &added) for an added bitmap of the caller's own, whose containers move into
     * target: one pass that builds the container array afresh, where the library shifts the whole key array for
     * each new key. Neither may hold run or shared containers; added is left empty. False, with both unchanged,
     * when memory ran out.
     */
    bool unionMoving(roaring_bitmap_t & target, roaring_bitmap_t & added);

    /** roaring_bitmap_remove_many with the same resulting content and container kinds, faster on unsorted input. */
    void removeValues(roaring_bitmap_t & bitmap, const uint32_t * values, size_t count);

  }  // namespace engine
}  // namespace bitmap32

#endif
