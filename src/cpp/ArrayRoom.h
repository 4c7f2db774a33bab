#ifndef BITMAP32_ARRAYROOM_H
#define BITMAP32_ARRAYROOM_H

// Whether a JavaScript array of a given number of values can be made: the engine ends the process when an array
// outgrows its heap, so the methods that return arrays ask here before they read any value.

#include <v8.h>

#include <cstddef>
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

  /**
   * The second line of defence, for heaps whose limit tells little about the room left (on some lines the limit
   * includes a young generation several times the old one): while a guard lives, a heap that nears its limit is
   * given half as much again instead of ending the process, and the guard notes it, so that the caller stops
   * building and throws. The limit goes back to what it was when the guard ends.
   */
  class HeapLimitGuard {
   public:
    explicit HeapLimitGuard(v8::Isolate * isolate) : isolate(isolate) {
      isolate->AddNearHeapLimitCallback(onNearLimit, this);
    }
    ~HeapLimitGuard() { this->isolate->RemoveNearHeapLimitCallback(onNearLimit, this->initialLimit); }
    HeapLimitGuard(const HeapLimitGuard &) = delete;
    HeapLimitGuard & operator=(const HeapLimitGuard &) = delete;

    bool reached() const { return this->hit; }

   private:
    static size_t onNearLimit(void * data, size_t current, size_t initial) {
      auto * self = static_cast<HeapLimitGuard *>(data);
      self->hit = true;
      self->initialLimit = initial;
      return current + current / 2;
    }

    v8::Isolate * const isolate;
    bool hit = false;
    size_t initialLimit = 0;  // 0 leaves the limit as it is
  };

}  // namespace arrayRoom

#endif
