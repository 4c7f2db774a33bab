#ifndef BITMAP32_ENGINE_ITERATOR_H
#define BITMAP32_ENGINE_ITERATOR_H

#include <roaring/roaring.h>

#include <cstdint>
#include <cstring>

namespace bitmap32 {
  namespace engine {

    /**
     * An ascending walk over one bitmap, read in batches. The bitmap must outlive the walk and stay unchanged while
     * it goes on (the addon's version counter sees to that). Touches no V8 value.
     */
    class Iterator {
     public:
      Iterator() noexcept { std::memset(&this->it, 0, sizeof(this->it)); }

      /** Starts at the bitmap's smallest value. */
      void begin(const roaring_bitmap_t & bitmap) noexcept;

      /** Writes up to capacity of the next values into out and steps past them; returns how many. */
      uint32_t read(uint32_t * out, uint32_t capacity) noexcept;

     private:
      roaring_uint32_iterator_t it;
    };

  }  // namespace engine
}  // namespace bitmap32

#endif
