// Subset tests. Before 1.0 the library's test of a run container against an array container reads one slot past
// the array when a run ends past the array's last value, and answers true when that slot holds a stale copy of the
// missing value (an array that lost its last value keeps it there). The engine walks the containers as the library
// does and tests that pair itself.
#include <algorithm>

#include "engine.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)
    namespace {

      using namespace internal;

      /** Every value of the runs is in the array: each run's first and last value are, that many slots apart. */
      bool runsInArray(const run_container_t & runs, const array_container_t & array) {
        const uint16_t * values = array.array;
        const int32_t count = array.cardinality;
        int32_t at = 0;
        for (int32_t r = 0; r < runs.n_runs; ++r) {
          const uint32_t first = runs.runs[r].value;
          const int32_t length = runs.runs[r].length;
          at = static_cast<int32_t>(std::lower_bound(values + at, values + count, first) - values);
          if (at + length >= count || values[at] != first || values[at + length] != first + static_cast<uint32_t>(length)) {
            return false;
          }
          at += length + 1;
        }
        return true;
      }

      bool containerIsSubset(const container_t * first, uint8_t firstType, const container_t * second, uint8_t secondType) {
        const container_t * a = container_unwrap_shared(first, &firstType);
        const container_t * b = container_unwrap_shared(second, &secondType);
        if (firstType == runType && secondType == arrayType) {
          return runsInArray(*static_cast<const run_container_t *>(a), *static_cast<const array_container_t *>(b));
        }
        return container_is_subset(a, firstType, b, secondType);
      }

    }  // namespace
#endif

    bool isSubset(const roaring_bitmap_t & first, const roaring_bitmap_t & second) {
#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)
      const roaring_array_t & a = first.high_low_container;
      const roaring_array_t & b = second.high_low_container;
      int32_t i = 0;
      int32_t j = 0;
      while (i < a.size && j < b.size) {
        if (a.keys[i] == b.keys[j]) {
          if (!containerIsSubset(a.containers[i], a.typecodes[i], b.containers[j], b.typecodes[j])) {
            return false;
          }
          ++i;
          ++j;
        } else if (a.keys[i] < b.keys[j]) {
          return false;
        } else {
          j = ra_advance_until(&b, a.keys[i], j);
        }
      }
      return i == a.size;
#else
      return roaring_bitmap_is_subset(&first, &second);
#endif
    }

    bool isStrictSubset(const roaring_bitmap_t & first, const roaring_bitmap_t & second) {
      return roaring_bitmap_get_cardinality(&second) > roaring_bitmap_get_cardinality(&first) && isSubset(first, second);
    }

  }  // namespace engine
}  // namespace bitmap32
