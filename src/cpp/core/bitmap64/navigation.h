#ifndef BITMAP32_CORE_BITMAP64_NAVIGATION_H
#define BITMAP32_CORE_BITMAP64_NAVIGATION_H

// Moving through a 64-bit set without walking it: the values of a closed range in either direction, in batches, and
// the absent value at or after (or before) a point. Full buckets go through the 32-bit engine's navigation, small
// ones are read inline. Needs no V8 or Node.js header.

#include <cstddef>
#include <cstdint>

#include "buckets.h"

namespace bitmap64 {

  /**
   * Writes at most capacity values of [start, last] into out, ascending from start or, when descending, descending
   * from last, and returns how many it wrote. A caller reading on continues after the last value written.
   */
  size_t readRange(const Buckets & set, uint64_t start, uint64_t last, bool descending, uint64_t * out, size_t capacity);

  /** The smallest value >= value that the set does not hold; false when every one up to 2^64 - 1 is held. */
  bool nextAbsent(const Buckets & set, uint64_t value, uint64_t & found);
  /** The largest value <= value that the set does not hold; false when every one from 0 is held. */
  bool previousAbsent(const Buckets & set, uint64_t value, uint64_t & found);

  /** Flips every value of [start, last]; false when memory ran out (a valid set left behind). */
  bool flipRange(Buckets & set, uint64_t start, uint64_t last);

}  // namespace bitmap64

#endif
