#ifndef BITMAP32_ROARINGBITMAP32_COMBINATORS_H
#define BITMAP32_ROARINGBITMAP32_COMBINATORS_H

#include <roaring/roaring.h>

// The many-input combinations behind orMany, xorMany and andMany (two inputs or more), for the asynchronous forms, which must
// build the same containers. Library-allocated results; null when memory ran out. Touch no V8 value.
namespace combinators32 {

  roaring_bitmap_t * orMany(unsigned int count, const roaring_bitmap_t ** inputs);
  roaring_bitmap_t * xorMany(unsigned long count, const roaring_bitmap_t ** inputs);
  /** From the smallest input up (engine::orderBySize): reorders inputs in place. */
  roaring_bitmap_t * andMany(unsigned long count, const roaring_bitmap_t ** inputs);

}  // namespace combinators32

#endif
