/*
 * Merges two bitmaps by walking both sorted key arrays in step and moving container pointers,
 * rather than copies, into a new array. Only keys present in both need a real container union. The
 * target then takes over the new array, and the added bitmap is left empty.
 */
#include "bulk_values.h"

#include "internals.h"

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    bool unionMoving(roaring_bitmap_t & target, roaring_bitmap_t & added) {
      roaring_array_t & ra = target.high_low_container;
      roaring_array_t & more = added.high_low_container;
      if (more.size == 0) {
        return true;
      }
      roaring_array_t out;
      // The sum of both sizes is the most the merge can need, so no append has to grow the arrays:
      // keys {1, 3} and {3, 5} reserve 4 slots and fill 3. Failing here leaves both bitmaps
      // untouched.
      if (!ra_init_with_capacity(&out, static_cast<uint32_t>(ra.size) + static_cast<uint32_t>(more.size))) {
        return false;
      }
      int32_t i = 0;
      int32_t j = 0;
      while (i < ra.size && j < more.size) {
        const uint16_t key = ra.keys[i];
        const uint16_t moreKey = more.keys[j];
        if (key < moreKey) {
          ra_append(&out, key, ra.containers[i], ra.typecodes[i]);
          ++i;
        } else if (moreKey < key) {
          ra_append(&out, moreKey, more.containers[j], more.typecodes[j]);
          ++j;
        } else {
          // The library's in-place union of one key: a full container stays as it is.
          container_t * container = ra.containers[i];
          uint8_t type = ra.typecodes[i];
          if (!container_is_full(container, type)) {
            uint8_t resultType = 0;
            container_t * result = container_ior(container, type, more.containers[j], more.typecodes[j], &resultType);
            // The union may return a new container instead of changing this one; the old one is
            // then freed under its old type.
            if (result != container) {
              container_free(container, type);
            }
            container = result;
            type = resultType;
          }
          container_free(more.containers[j], more.typecodes[j]);
          ra_append(&out, key, container, type);
          ++i;
          ++j;
        }
      }
      // At most one of these two loops runs, and its keys all lie above those already appended.
      for (; i < ra.size; ++i) {
        ra_append(&out, ra.keys[i], ra.containers[i], ra.typecodes[i]);
      }
      for (; j < more.size; ++j) {
        ra_append(&out, more.keys[j], more.containers[j], more.typecodes[j]);
      }
      // Every container now belongs to out: only the old arrays are freed. The bitmap's own flags stay.
      ra_clear_without_containers(&ra);
      ra_clear_without_containers(&more);
      ra.size = out.size;
      ra.allocation_size = out.allocation_size;
      ra.containers = out.containers;
      ra.keys = out.keys;
      ra.typecodes = out.typecodes;
      return true;
    }

  }  // namespace engine
}  // namespace bitmap32
