// Storage tuning: the values stay, the containers may be replaced, so open iterators must notice.
// The container headers of this library version declare their functions without C linkage for C++.
extern "C" {
#include <roaring/containers/containers.h>
}

#include "RoaringBitmap32.h"

void RoaringBitmap32::runOptimize(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  // The answer says whether run containers exist afterwards, not whether any container changed.
  const bool hasRuns = roaring_bitmap_run_optimize(&self->roaring);
  self->invalidate();
  self->updateMemoryUsage();
  info.GetReturnValue().Set(hasRuns);
}

namespace {

  /** The values of a run container, in a new array container (cardinality at most 4096) or bitset container. */
  bool containerFromRuns(const run_container_t & run, void *& converted, uint8_t & typecode) {
    uint32_t cardinality = 0;
    for (int32_t r = 0; r < run.n_runs; ++r) {
      cardinality += static_cast<uint32_t>(run.runs[r].length) + 1;
    }
    if (cardinality <= DEFAULT_MAX_SIZE) {
      array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(cardinality));
      if (array == nullptr) {
        return false;
      }
      int32_t count = 0;
      for (int32_t r = 0; r < run.n_runs; ++r) {
        // A 32-bit counter, so that a run ending at 65535 stops there.
        const uint32_t end = static_cast<uint32_t>(run.runs[r].value) + run.runs[r].length;
        for (uint32_t value = run.runs[r].value; value <= end; ++value) {
          array->array[count++] = static_cast<uint16_t>(value);
        }
      }
      array->cardinality = count;
      converted = array;
      typecode = ARRAY_CONTAINER_TYPE_CODE;
      return true;
    }
    bitset_container_t * bitset = bitset_container_create();
    if (bitset == nullptr) {
      return false;
    }
    for (int32_t r = 0; r < run.n_runs; ++r) {
      const uint32_t start = run.runs[r].value;
      bitset_set_range(bitset->array, start, start + run.runs[r].length + 1);
    }
    bitset->cardinality = static_cast<int32_t>(cardinality);
    converted = bitset;
    typecode = BITSET_CONTAINER_TYPE_CODE;
    return true;
  }

  /**
   * Turns every run container into an array or bitset container; true when there was any. The library's own
   * roaring_bitmap_remove_run_compression writes past the new array when a run ends at 65535, so the conversion is
   * done here. Nothing in this module turns copy-on-write on, so containers are never shared.
   */
  bool removeRunContainers(roaring_bitmap_t & bitmap) {
    roaring_array_t & ra = bitmap.high_low_container;
    bool any = false;
    for (int32_t i = 0; i < ra.size; ++i) {
      if (ra.typecodes[i] != RUN_CONTAINER_TYPE_CODE) {
        continue;
      }
      auto * run = static_cast<run_container_t *>(ra.containers[i]);
      void * converted = nullptr;
      uint8_t typecode = 0;
      if (!containerFromRuns(*run, converted, typecode)) {
        break;  // out of memory: the values are still all there, some of them in run containers
      }
      run_container_free(run);
      ra.containers[i] = converted;
      ra.typecodes[i] = typecode;
      any = true;
    }
    return any;
  }

}  // namespace

void RoaringBitmap32::removeRunCompression(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  const bool converted = removeRunContainers(self->roaring);
  if (converted) {
    self->invalidate();
    self->updateMemoryUsage();
  }
  info.GetReturnValue().Set(converted);
}

void RoaringBitmap32::shrinkToFit(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  const size_t saved = roaring_bitmap_shrink_to_fit(&self->roaring);
  info.GetReturnValue().Set(static_cast<double>(saved));
  self->invalidate();
  self->updateMemoryUsage();
}
