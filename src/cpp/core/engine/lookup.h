#ifndef BITMAP32_CORE_ENGINE_LOOKUP_H
#define BITMAP32_CORE_ENGINE_LOOKUP_H

// One value's membership, for has. roaring_bitmap_contains makes two calls into the library and searches with
// branches, which on random probes mispredict at nearly every step of both searches; these searches pick the half
// with a conditional move instead.

#include <roaring/roaring.h>

#include <cstdint>

namespace bitmap32 {
  namespace engine {

    /** The last element of the sorted values[0, count) that is at most target (values[0] when none is); count > 0. */
    template <typename T>
    inline const T * lastAtMost(const T * values, int32_t count, T target) {
      const T * base = values;
      while (count > 1) {
        const int32_t half = count >> 1;
        base = base[half] <= target ? base + half : base;
        count -= half;
      }
      return base;
    }

    /** roaring_bitmap_contains, with the searches above. */
    bool contains(const roaring_bitmap_t & bitmap, uint32_t value);

  }  // namespace engine
}  // namespace bitmap32

#endif
