#ifndef BITMAP32_CORE_BITMAP64_BUCKET_ALGEBRA_H
#define BITMAP32_CORE_BITMAP64_BUCKET_ALGEBRA_H

// Algebra and comparisons of two buckets of the same high, in either form. Needs no V8 or Node.js header.

#include "bucket.h"

namespace bitmap64 {

  enum class Op { intersection, unionOf, difference, symmetric };

  /** out = x op y, with x's high (possibly empty); false when memory ran out. */
  bool combineBuckets(Op op, const Bucket & x, const Bucket & y, Bucket & out);
  /** x = x op y (possibly empty); false when memory ran out, x then valid and unchanged. */
  bool combineInPlace(Op op, Bucket & x, const Bucket & y);

  // Comparisons by value.
  bool equalBuckets(const Bucket & x, const Bucket & y);
  bool subsetBucket(const Bucket & x, const Bucket & y);
  bool intersectBuckets(const Bucket & x, const Bucket & y);
  uint64_t andCardinalityBuckets(const Bucket & x, const Bucket & y);
  /** Whether the bucket holds exactly the values of bits (for the fuzz targets, which compare with the library). */
  bool sameValues(const Bucket & x, const roaring_bitmap_t * bits);

}  // namespace bitmap64

#endif
