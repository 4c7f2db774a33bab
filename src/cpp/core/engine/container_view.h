#ifndef BITMAP32_CONTAINER_VIEW_H
#define BITMAP32_CONTAINER_VIEW_H

// A read-only look at one container of a bitmap, for the navigation queries: the library answers "the value at
// or after x" only through its iterator, which starts over from the first container, and has no query for absent
// values or for reading a range backwards. This is the one place those queries read the library's container
// structures (through internals.h, which names them for every supported version).

#include <roaring/roaring.h>

#include <cstdint>

#include "internals.h"

namespace bitmap32 {

  struct ContainerView {
    enum class Kind : uint8_t { array, bitset, run };
    Kind kind;
    int32_t count;             // array: values; bitset: values; run: runs
    const uint16_t * values;   // array: count sorted values; run: count (start, length) pairs
    const uint64_t * words;    // bitset: 1024 words
  };

  inline int32_t containerCount(const roaring_bitmap_t & bitmap) { return bitmap.high_low_container.size; }

  inline const uint16_t * containerKeys(const roaring_bitmap_t & bitmap) { return bitmap.high_low_container.keys; }

  inline ContainerView containerAt(const roaring_bitmap_t & bitmap, int32_t index) {
    // The container types are global in 0.2.x and in roaring::internal from 1.0 on; engine::internal names both.
    using namespace engine::internal;
    const roaring_array_t & ra = bitmap.high_low_container;
    const container_t * container = ra.containers[index];
    uint8_t typecode = ra.typecodes[index];
    if (typecode == sharedType) {
      const auto * shared = static_cast<const shared_container_t *>(container);
      container = shared->container;
      typecode = shared->typecode;
    }
    ContainerView view{ContainerView::Kind::array, 0, nullptr, nullptr};
    switch (typecode) {
      case bitsetType: {
        const auto * bitset = static_cast<const bitset_container_t *>(container);
        view.kind = ContainerView::Kind::bitset;
        view.count = bitset->cardinality;
        view.words = bitsetWords(bitset);
        break;
      }
      case runType: {
        const auto * run = static_cast<const run_container_t *>(container);
        view.kind = ContainerView::Kind::run;
        view.count = run->n_runs;
        // rle16_t is two uint16_t fields, value then length, with no padding.
        view.values = reinterpret_cast<const uint16_t *>(run->runs);
        break;
      }
      default: {
        const auto * array = static_cast<const array_container_t *>(container);
        view.count = array->cardinality;
        view.values = array->array;
        break;
      }
    }
    return view;
  }

}  // namespace bitmap32

#endif
