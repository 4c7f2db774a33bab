// The format's kind rule after the library's range calls. Before 1.0 they can leave a bitset container holding 4096
// values or fewer: removing a range from a bitset keeps it a bitset at exactly 4096 values, and adding a range to a
// run container or removing one from it turns a container of many runs into a bitset whatever its cardinality. Such
// a bitset answers correctly in memory, but its image is written as an array would be and no reader accepts it, so
// the engine turns each one the call touched into the array the format requires.
#include "../container_format.h"
#include "engine.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)
    namespace {

      using namespace internal;

      constexpr int32_t arrayLimit = static_cast<int32_t>(format::arrayMaxCardinality);

      /** The array form of a bitset of at most 4096 values, in place of the bitset at index i; false without memory. */
      bool bitsetToArray(roaring_array_t & ra, int32_t i) {
        uint8_t type = ra.typecodes[i];
        // Shared containers belong to copy-on-write bitmaps: this one gets its own copy before it changes.
        container_t * container = get_writable_copy_if_shared(ra.containers[i], &type);
        ra.containers[i] = container;
        ra.typecodes[i] = type;
        auto * bitset = static_cast<bitset_container_t *>(container);
        array_container_t * array = array_container_from_bitset(bitset);
        if (array == nullptr) {
          return false;
        }
        bitset_container_free(bitset);
        ra.containers[i] = array;
        ra.typecodes[i] = arrayType;
        return true;
      }

      int32_t bitsetCardinality(const container_t * container, uint8_t type) {
        const container_t * inner = container_unwrap_shared(container, &type);
        if (type != bitsetType) {
          return arrayLimit + 1;
        }
        const auto * bitset = static_cast<const bitset_container_t *>(inner);
        return bitset->cardinality >= 0 ? bitset->cardinality : bitset_container_compute_cardinality(bitset);
      }

    }  // namespace
#endif

    void keepKindRule(roaring_bitmap_t & bitmap, uint64_t start, uint64_t end) {
#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)
      if (start >= end) {
        return;
      }
      roaring_array_t & ra = bitmap.high_low_container;
      const uint32_t lastKey = static_cast<uint32_t>((end - 1) >> 16);
      for (int32_t i = ra_advance_until(&ra, static_cast<uint16_t>(start >> 16), -1);
           i < ra.size && ra.keys[i] <= lastKey; ++i) {
        if (bitsetCardinality(ra.containers[i], ra.typecodes[i]) <= arrayLimit) {
          // Without memory for the array the bitset stays: the values are right, only its image is not readable.
          bitsetToArray(ra, i);
        }
      }
#else
      static_cast<void>(bitmap);
      static_cast<void>(start);
      static_cast<void>(end);
#endif
    }

  }  // namespace engine
}  // namespace bitmap32
