// Memory footprint measurement: the engine is told how much native memory each bitmap holds, and no public call
// gives the bytes actually allocated (roaring_bitmap_size_in_bytes is the serialized size), so the container array
// and every container's capacity are read here.
#include "engine.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

    namespace {

      int64_t containerBytes(const void * container, uint8_t typecode) {
        using namespace internal;
        if (typecode == sharedType) {
          const auto * shared = static_cast<const shared_container_t *>(container);
          return static_cast<int64_t>(sizeof(shared_container_t)) + containerBytes(shared->container, shared->typecode);
        }
        switch (typecode) {
          case bitsetType:
            return static_cast<int64_t>(sizeof(bitset_container_t) + BITSET_CONTAINER_SIZE_IN_WORDS * sizeof(uint64_t));
          case arrayType:
            return static_cast<int64_t>(sizeof(array_container_t)) +
                   static_cast<int64_t>(static_cast<const array_container_t *>(container)->capacity) * 2;
          case runType:
            return static_cast<int64_t>(sizeof(run_container_t)) +
                   static_cast<int64_t>(static_cast<const run_container_t *>(container)->capacity) * 4;
          default:
            return 0;
        }
      }

    }  // namespace

    int64_t storageBytes(const roaring_bitmap_t & bitmap) {
      const roaring_array_t & ra = bitmap.high_low_container;
      int64_t total = static_cast<int64_t>(ra.allocation_size) *
                      static_cast<int64_t>(sizeof(void *) + sizeof(uint16_t) + sizeof(uint8_t));
      for (int32_t i = 0; i < ra.size; ++i) {
        total += containerBytes(ra.containers[i], ra.typecodes[i]);
      }
      return total;
    }

    uint32_t containerCount(const roaring_bitmap_t & bitmap) {
      return static_cast<uint32_t>(bitmap.high_low_container.size);
    }

  }  // namespace engine
}  // namespace bitmap32
