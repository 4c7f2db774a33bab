// select with a 64-bit running rank. The library keeps the rank of the containers already passed in 32 bits: on the
// full 32-bit space it wraps at the last container (when that one is a bitset), and every rank from 4294901760 on
// is reported missing. That holds on every version supported.
#include "engine.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

    bool select(const roaring_bitmap_t & bitmap, uint64_t rank, uint32_t & element) {
      using namespace internal;
      const roaring_array_t & ra = bitmap.high_low_container;
      uint64_t passed = 0;
      for (int32_t i = 0; i < ra.size; ++i) {
        const uint64_t count = static_cast<uint64_t>(container_get_cardinality(ra.containers[i], ra.typecodes[i]));
        if (rank < passed + count) {
          // Within one container ranks stay below 65536, where the library's own select is exact.
          uint32_t start = 0;
          uint32_t low = 0;
          if (!container_select(ra.containers[i], ra.typecodes[i], &start, static_cast<uint32_t>(rank - passed), &low)) {
            return false;
          }
          element = (static_cast<uint32_t>(ra.keys[i]) << 16) | (low & 0xFFFF);
          return true;
        }
        passed += count;
      }
      return false;
    }

  }  // namespace engine
}  // namespace bitmap32
