// Container statistics with the same figures on every version: from 4.0 on roaring_bitmap_statistics leaves the sum
// of all values at 0, so the engine adds the values up itself there.
#include "engine.h"

#include <cstring>

namespace bitmap32 {
  namespace engine {

    Statistics statistics(const roaring_bitmap_t & bitmap) {
      Statistics stats;
      roaring_statistics_t & counts = stats;
      std::memset(&counts, 0, sizeof(counts));
      roaring_bitmap_statistics(&bitmap, &counts);
#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(4, 0, 0)
      stats.sumOfAllValues = counts.sum_value;
#else
      uint64_t sum = 0;
      uint32_t batch[256];
      ValueCursor cursor;
      for (uint32_t count; (count = readValues(bitmap, cursor, batch, 256)) != 0;) {
        for (uint32_t i = 0; i < count; ++i) {
          sum += batch[i];
        }
      }
      stats.sumOfAllValues = sum;
#endif
      return stats;
    }

  }  // namespace engine
}  // namespace bitmap32
