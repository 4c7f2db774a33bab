#ifndef BITMAP32_CORE_BITMAP64_UNION_TREE_H
#define BITMAP32_CORE_BITMAP64_UNION_TREE_H

// The union of many 64-bit bitmaps merged pairwise as a tree: each value is moved about log2(n) times instead of once
// per later input, as a fold into one growing list does. Used by orMany and by each slice of its asynchronous form.

#include <roaring/roaring.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "buckets.h"

namespace bitmap64 {

  /** True when some full bucket of the n inputs (input(i) gives each one's buckets) holds a run container. */
  template <typename Input>
  bool anyRunContainers(uint32_t n, const Input & input) {
    for (uint32_t i = 0; i < n; ++i) {
      for (const Bucket & bucket : input(i).list) {
        if (!bucket.isSmall()) {
          roaring_statistics_t statistics;
          roaring_bitmap_statistics(bucket.bitmap(), &statistics);
          if (statistics.n_run_containers != 0) {
            return true;
          }
        }
      }
    }
    return false;
  }

  /**
   * The union of the n >= 2 inputs into out, as a tree. Without run containers a union's buckets and containers
   * follow from its values alone (a bucket is inline for at most two values, a container an array for at most
   * 4096), so the result is that of folding the inputs into an empty set, byte for byte; with runs only the fold is
   * (check anyRunContainers first). One array holds every level: the pair merged into slot k was read from slots
   * 2k and 2k + 1, which no later merge of the level reads, so each level halves the one before it in place.
   * False when memory ran out.
   */
  template <typename Input>
  bool unionTree(uint32_t n, const Input & input, Buckets & out) {
    uint32_t width = (n + 1) / 2;
    std::unique_ptr<Buckets[]> level(new (std::nothrow) Buckets[width]);
    if (!level) {
      return false;
    }
    for (uint32_t k = 0; k < n / 2; ++k) {
      if (!orOf(input(2 * k), input(2 * k + 1), level[k])) {
        return false;
      }
    }
    if (n % 2 != 0 && !level[width - 1].copyFrom(input(n - 1))) {
      return false;
    }
    while (width > 1) {
      for (uint32_t k = 0; k < width / 2; ++k) {
        Buckets merged;
        if (!orOf(level[2 * k], level[2 * k + 1], merged)) {
          return false;
        }
        level[k] = std::move(merged);
      }
      if (width % 2 != 0) {
        level[width / 2] = std::move(level[width - 1]);
      }
      // The slots past the new width were merged or moved: their lists go now, not with the array.
      for (uint32_t k = (width + 1) / 2; k < width; ++k) {
        level[k] = Buckets();
      }
      width = (width + 1) / 2;
    }
    out = std::move(level[0]);
    return true;
  }

  /**
   * orMany's union of the n inputs into the empty out: the fold of every input into it, or the same union as a tree
   * where that gives the same bytes (four or more inputs, no run containers). False when memory ran out.
   */
  template <typename Input>
  bool unionOfMany(uint32_t n, const Input & input, Buckets & out) {
    if (n >= 4 && !anyRunContainers(n, input)) {
      return unionTree(n, input, out);
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (!orInPlace(out, input(i))) {
        return false;
      }
    }
    return true;
  }

}  // namespace bitmap64

#endif
