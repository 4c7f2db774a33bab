#ifndef BITMAP32_ALGEBRAJOB_H
#define BITMAP32_ALGEBRAJOB_H

// What the asynchronous set algebra of both classes shares: the operations, their names, and how many pool tasks
// one job is split into. A job reads snapshots of its inputs (the inputs themselves may change meanwhile) and is cut
// by key range into slices that run on separate pool threads; the slices' results are joined in key order.

#include <cstdint>
#include <cstdlib>

#include "ParallelAsyncWorker.h"

namespace v8utils {

  /** The operations, in the order of the hidden native entry's first argument (index.js passes the number). */
  enum class AlgebraOp : uint32_t {
    andOf,
    orOf,
    xorOf,
    andNotOf,
    andMany,
    orMany,
    xorMany,
    andCardinality,
    orCardinality,
    andManyCardinality,
    orManyCardinality,
    count
  };

  inline bool algebraCountsOnly(AlgebraOp op) { return op >= AlgebraOp::andCardinality; }

  /** Results whose keys are among those of the first (andNot) or of the smallest input: slices follow those keys. */
  inline bool algebraIntersects(AlgebraOp op) {
    return op == AlgebraOp::andOf || op == AlgebraOp::andMany || op == AlgebraOp::andCardinality ||
           op == AlgebraOp::andManyCardinality;
  }

  inline bool algebraTakesTwo(AlgebraOp op) {
    return op == AlgebraOp::andOf || op == AlgebraOp::orOf || op == AlgebraOp::xorOf || op == AlgebraOp::andNotOf ||
           op == AlgebraOp::andCardinality || op == AlgebraOp::orCardinality;
  }

  /** The member's name, for error messages. */
  inline const char * algebraName(AlgebraOp op) {
    static const char * const names[] = {"andAsync", "orAsync", "xorAsync", "andNotAsync", "andManyAsync",
      "orManyAsync", "xorManyAsync", "andCardinalityAsync", "orCardinalityAsync", "andManyCardinalityAsync",
      "orManyCardinalityAsync"};
    return names[static_cast<uint32_t>(op)];
  }

  /** The thread pool's size as libuv sizes it (UV_THREADPOOL_SIZE, 4 when unset, 1 to 1024); read once. */
  inline uint32_t threadPoolSize() {
    static const uint32_t size = [] {
      const char * text = std::getenv("UV_THREADPOOL_SIZE");
      const long value = text == nullptr ? 0 : std::strtol(text, nullptr, 10);
      return value <= 0 ? 4U : value > 1024 ? 1024U : static_cast<uint32_t>(value);
    }();
    return size;
  }

  /** The most inputs one call takes. */
  constexpr uint32_t algebraMaxInputs = 0x1FFFFFF;

  /**
   * Containers one slice should have at least: below this the tasks' start-up and the join cost more than the
   * extra threads save, so small jobs stay on one thread.
   */
  constexpr uint64_t algebraContainersPerSlice = 4096;

  /** How many slices a job over this many input containers is cut into: one per pool thread and processor at most. */
  inline uint32_t algebraSliceCount(uint64_t containers) {
    uint32_t slices = threadPoolSize();
    const uint32_t cpus = getCpusCount();
    if (cpus < slices) {
      slices = cpus;
    }
    const uint64_t bySize = containers / algebraContainersPerSlice;
    if (bySize < slices) {
      slices = bySize == 0 ? 1 : static_cast<uint32_t>(bySize);
    }
    return slices;
  }

}  // namespace v8utils

#endif
