#ifndef BITMAP32_ALGEBRAJOB_H
#define BITMAP32_ALGEBRAJOB_H

// What the asynchronous set algebra of both classes shares: the operations, their names, and how many pool tasks
// one job is split into. A job reads snapshots of its inputs (the inputs themselves may change meanwhile) and is cut
// by key range into slices that run on separate pool threads; the slices' results are joined in key order.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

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

  /** The many-input intersections, which fold their inputs from the smallest up. */
  inline bool algebraFoldsBySize(AlgebraOp op) {
    return op == AlgebraOp::andMany || op == AlgebraOp::andManyCardinality;
  }

  /**
   * JavaScript thread: a many-input intersection's inputs put in the order the synchronous call folds them (by
   * sizeOf, smallest first, ties as given). The containers an intersection makes depend on the order it meets its
   * inputs in (a run met through an array stays an array), so every slice must fold in the whole inputs' order, not
   * in its own part's: then the joined result has the synchronous call's bytes. False when memory ran out.
   */
  template <typename Held, typename SizeOf>
  bool orderInputsBySize(std::unique_ptr<Held[]> & inputs, uint32_t count, SizeOf sizeOf) {
    std::unique_ptr<std::pair<uint64_t, uint32_t>[]> order(new (std::nothrow) std::pair<uint64_t, uint32_t>[count]);
    std::unique_ptr<Held[]> ordered(new (std::nothrow) Held[count]);
    if (!order || !ordered) {
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      order[i] = {static_cast<uint64_t>(sizeOf(inputs[i])), i};
    }
    std::stable_sort(order.get(), order.get() + count, [](const auto & a, const auto & b) { return a.first < b.first; });
    for (uint32_t k = 0; k < count; ++k) {
      ordered[k] = std::move(inputs[order[k].second]);
    }
    inputs = std::move(ordered);
    return true;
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

  /** The slice count a call asks for (tests choose it): 0 (the job decides) unless value is a count, at most 1024. */
  inline uint32_t requestedSlices(v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsUint32()) {
      return 0;
    }
    const uint32_t slices = value->Uint32Value(context).FromMaybe(0U);
    return slices > 1024 ? 1024 : slices;
  }

  /**
   * The slices of one job: slice s covers the keys [bounds[s], bounds[s + 1]) (16-bit container keys, or the 64-bit
   * class's 32-bit highs), cut at the keys of the input that leads (the smallest for an intersection, the first for
   * a difference, the largest otherwise), so that each slice gets about as many of its containers.
   */
  template <typename Key>
  struct SlicePlan {
    std::unique_ptr<Key[]> bounds;
    uint32_t count = 0;

    /**
     * JavaScript thread: sizeOf(i) is input i's number of keys, keyAt(i, k) its k-th; requested 0 lets the job's
     * size decide. False when memory ran out.
     */
    template <typename SizeOf, typename KeyAt>
    bool make(AlgebraOp op, uint32_t inputs, uint32_t requested, Key top, SizeOf sizeOf, KeyAt keyAt) {
      uint32_t lead = 0;
      uint64_t total = 0;
      for (uint32_t i = 0; i < inputs; ++i) {
        const uint64_t size = sizeOf(i);
        total += size;
        const uint64_t leadSize = sizeOf(lead);
        if (op != AlgebraOp::andNotOf && (algebraIntersects(op) ? size < leadSize : size > leadSize)) {
          lead = i;
        }
      }
      uint32_t slices = requested != 0 ? requested : algebraSliceCount(total);
      const uint64_t leadSize = inputs == 0 ? 0 : sizeOf(lead);
      if (leadSize < slices) {
        slices = 1;
      }
      this->bounds.reset(new (std::nothrow) Key[slices + 1]);
      if (!this->bounds) {
        return false;
      }
      this->count = 0;
      this->bounds[this->count++] = 0;
      for (uint32_t s = 1; s < slices; ++s) {
        const Key key = keyAt(lead, leadSize * s / slices);
        if (key > this->bounds[this->count - 1]) {
          this->bounds[this->count++] = key;
        }
      }
      this->bounds[this->count] = top;
      return true;
    }

    /** Gives worker one pool item per slice and makes their results; false when memory ran out. */
    template <typename Result>
    bool start(ParallelAsyncWorker & worker, std::unique_ptr<Result[]> & results) const {
      results.reset(new (std::nothrow) Result[this->count]);
      worker.loopCount = this->count;
      worker.concurrency = this->count;
      return static_cast<bool>(results);
    }
  };

}  // namespace v8utils

#endif
