#ifndef BITMAP32_CORE_ENGINE_LOOKUP_H
#define BITMAP32_CORE_ENGINE_LOOKUP_H

// One value's membership, inlined into has. roaring_bitmap_contains makes two calls into the library and searches
// with branches, which on random probes mispredict at nearly every step of both searches; these searches pick the
// half with a conditional move instead.

#include <roaring/roaring.h>
extern "C" {
#include <roaring/containers/containers.h>
}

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

    inline bool contains(const roaring_bitmap_t & bitmap, uint32_t value) {
      const roaring_array_t & ra = bitmap.high_low_container;
      if (ra.size == 0) {
        return false;
      }
      const uint16_t key = static_cast<uint16_t>(value >> 16);
      const uint16_t * found = lastAtMost(ra.keys, ra.size, key);
      if (*found != key) {
        return false;
      }
      const int32_t index = static_cast<int32_t>(found - ra.keys);
      uint8_t type = ra.typecodes[index];
      const void * container = container_unwrap_shared(ra.containers[index], &type);
      const uint16_t low = static_cast<uint16_t>(value);
      if (type == BITSET_CONTAINER_TYPE_CODE) {
        const uint64_t * words = static_cast<const bitset_container_t *>(container)->array;
        return ((words[low >> 6] >> (low & 63)) & 1) != 0;
      }
      if (type == ARRAY_CONTAINER_TYPE_CODE) {
        const auto * array = static_cast<const array_container_t *>(container);
        return array->cardinality > 0 && *lastAtMost(array->array, array->cardinality, low) == low;
      }
      const auto * runs = static_cast<const run_container_t *>(container);
      if (runs->n_runs <= 0) {
        return false;
      }
      // The runs' starts are ascending, and the pairs are laid out start, length: search the starts in place.
      const rle16_t * run = runs->runs;
      int32_t count = runs->n_runs;
      while (count > 1) {
        const int32_t half = count >> 1;
        run = run[half].value <= low ? run + half : run;
        count -= half;
      }
      return run->value <= low && low - run->value <= run->length;
    }

  }  // namespace engine
}  // namespace bitmap32

#endif
