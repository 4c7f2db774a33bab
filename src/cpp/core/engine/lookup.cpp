#include "lookup.h"

#include "internals.h"

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    bool contains(const roaring_bitmap_t & bitmap, uint32_t value) {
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
      const container_t * container = container_unwrap_shared(ra.containers[index], &type);
      const uint16_t low = static_cast<uint16_t>(value);
      if (type == bitsetType) {
        const uint64_t * words = bitsetWords(static_cast<const bitset_container_t *>(container));
        return ((words[low >> 6] >> (low & 63)) & 1) != 0;
      }
      if (type == arrayType) {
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
