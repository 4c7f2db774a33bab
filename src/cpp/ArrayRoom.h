#ifndef BITMAP32_ARRAYROOM_H
#define BITMAP32_ARRAYROOM_H

// Whether a JavaScript array of a given number of values can be made: the engine ends the process when an array
// outgrows its heap, so the methods that return arrays ask here before they read any value.

#include <v8.h>

#include <cstdint>

namespace arrayRoom {

  // The longest array the engine can grow element by element (its FixedArray limit on 64-bit targets).
  constexpr uint64_t maxArrayLength = 134217725;

  /**
   * False for a size no array can hold: past the engine's array limit, or more than the heap has room for at
   * bytesPerValue bytes a value (the element and whatever heap object each value needs).
   */
  inline bool canHold(v8::Isolate * isolate, uint64_t size, uint64_t bytesPerValue) {
    if (size > maxArrayLength) {
      return false;
    }
    v8::HeapStatistics heap;
    isolate->GetHeapStatistics(&heap);
    const uint64_t used = heap.used_heap_size();
    const uint64_t room = heap.heap_size_limit() > used ? heap.heap_size_limit() - used : 0;
    return size <= room / bytesPerValue;
  }

}  // namespace arrayRoom

#endif
