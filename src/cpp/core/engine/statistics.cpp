// Container statistics with the same figures on every version: from 4.0 on roaring_bitmap_statistics leaves the sum
// of all values at 0, so the engine adds the values up itself there.
#include "engine.h"

#include <cstring>

namespace bitmap32 {
  namespace engine {

    roaring_statistics_t statistics(const roaring_bitmap_t & bitmap) {
      roaring_statistics_t stats;
      std::memset(&stats, 0, sizeof(stats));
      roaring_bitmap_statistics(&bitmap, &stats);
#if BITMAP32_CROARING_VERSION >= BITMAP32_CROARING(4, 0, 0)
      uint64_t sum = 0;
      uint32_t batch[256];
      ValueCursor cursor;
      for (uint32_t count; (count = readValues(bitmap, cursor, batch, 256)) != 0;) {
        for (uint32_t i = 0; i < count; ++i) {
          sum += batch[i];
        }
      }
      stats.sum_value = sum;
#endif
      return stats;
    }

  }  // namespace engine
}  // namespace bitmap32
