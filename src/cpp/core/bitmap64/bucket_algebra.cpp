// Algebra and comparisons of two buckets with the same high. Where the answer is small (an intersection, a difference
// from a small bucket, anything of two small buckets) it is merged or probed from the inline values with no bitmap
// made; where a full bucket meets a small one and the answer stays full, the small one goes to the library call as a
// bitmap of its values, so the answer's containers are exactly those the library makes for that pair.
#include <algorithm>

#include "bucket_algebra.h"

namespace bitmap64 {

  namespace {

    /** The merge of two small buckets' values under op, into out (room for 2 * smallCapacity); returns the count. */
    uint32_t mergeSmall(Op op, const Bucket & x, const Bucket & y, uint32_t * out) {
      const uint32_t * a = x.smallLows();
      const uint32_t * b = y.smallLows();
      const uint32_t na = x.smallCount(), nb = y.smallCount();
      const bool keepA = op != Op::intersection;
      const bool keepBoth = op == Op::intersection || op == Op::unionOf;
      const bool keepB = op == Op::unionOf || op == Op::symmetric;
      uint32_t i = 0, j = 0, n = 0;
      while (i < na || j < nb) {
        if (j == nb || (i < na && a[i] < b[j])) {
          if (keepA) out[n++] = a[i];
          ++i;
        } else if (i == na || b[j] < a[i]) {
          if (keepB) out[n++] = b[j];
          ++j;
        } else {
          if (keepBoth) out[n++] = a[i];
          ++i;
          ++j;
        }
      }
      return n;
    }

    /** The values of the small bucket x that are (keep true) or are not in y, as a small bucket. */
    Bucket filterSmall(uint32_t high, const Bucket & x, const Bucket & y, bool keep) {
      uint32_t kept[smallCapacity];
      uint32_t n = 0;
      for (uint32_t k = 0; k < x.smallCount(); ++k) {
        if (y.contains(x.smallLows()[k]) == keep) {
          kept[n++] = x.smallLows()[k];
        }
      }
      return Bucket(high, kept, n);
    }

    /** The bucket of merged[0, n): small when it fits, else the library bitmap of those values. */
    bool fromValues(uint32_t high, const uint32_t * merged, uint32_t n, Bucket & out) {
      if (n <= smallCapacity) {
        out = Bucket(high, merged, n);
        return true;
      }
      BitmapPtr bits(roaring_bitmap_of_ptr(n, merged));
      if (!bits) {
        return false;
      }
      out = Bucket(high, std::move(bits));
      return true;
    }

    /** Whether the answer is known small and made from the inline values; fills out then. */
    bool smallAnswer(Op op, const Bucket & x, const Bucket & y, Bucket & out, bool & ok) {
      ok = true;
      if (x.isSmall() && y.isSmall()) {
        uint32_t merged[2 * smallCapacity];
        ok = fromValues(x.high, merged, mergeSmall(op, x, y, merged), out);
        return true;
      }
      if (op == Op::intersection && (x.isSmall() || y.isSmall())) {
        out = x.isSmall() ? filterSmall(x.high, x, y, true) : filterSmall(x.high, y, x, true);
        return true;
      }
      if (op == Op::difference && x.isSmall()) {
        out = filterSmall(x.high, x, y, false);
        return true;
      }
      return false;
    }

    void libraryInPlace(Op op, roaring_bitmap_t * x, const roaring_bitmap_t * y) {
      switch (op) {
        case Op::intersection: roaring_bitmap_and_inplace(x, y); break;
        case Op::unionOf: roaring_bitmap_or_inplace(x, y); break;
        case Op::difference: roaring_bitmap_andnot_inplace(x, y); break;
        case Op::symmetric: roaring_bitmap_xor_inplace(x, y); break;
      }
    }

    roaring_bitmap_t * libraryNew(Op op, const roaring_bitmap_t * x, const roaring_bitmap_t * y) {
      switch (op) {
        case Op::intersection: return roaring_bitmap_and(x, y);
        case Op::unionOf: return roaring_bitmap_or(x, y);
        case Op::difference: return roaring_bitmap_andnot(x, y);
        case Op::symmetric: return roaring_bitmap_xor(x, y);
      }
      return nullptr;
    }

  }  // namespace

  bool combineBuckets(Op op, const Bucket & x, const Bucket & y, Bucket & out) {
    bool ok = true;
    if (smallAnswer(op, x, y, out, ok)) {
      return ok;
    }
    BitmapPtr smallAsBitmap;
    if (x.isSmall() || y.isSmall()) {
      smallAsBitmap = (x.isSmall() ? x : y).toBitmap();
      if (!smallAsBitmap) {
        return false;
      }
    } else if ((op == Op::difference && roaring_bitmap_is_subset(x.bitmap(), y.bitmap())) ||
               (op == Op::symmetric && roaring_bitmap_equals(x.bitmap(), y.bitmap()))) {
      // An answer that comes out empty is told apart first by a test that stops early and allocates nothing.
      out = Bucket(x.high, nullptr, 0);
      return true;
    }
    const roaring_bitmap_t * a = x.isSmall() ? smallAsBitmap.get() : x.bitmap();
    const roaring_bitmap_t * b = y.isSmall() ? smallAsBitmap.get() : y.bitmap();
    BitmapPtr made(libraryNew(op, a, b));
    if (!made) {
      return false;
    }
    out = Bucket(x.high, std::move(made));
    out.settle();
    return true;
  }

  bool combineInPlace(Op op, Bucket & x, const Bucket & y) {
    Bucket answer;
    bool ok = true;
    if (smallAnswer(op, x, y, answer, ok)) {
      if (ok) {
        x = std::move(answer);
      }
      return ok;
    }
    BitmapPtr smallAsBitmap;
    if (y.isSmall()) {
      smallAsBitmap = y.toBitmap();
      if (!smallAsBitmap) {
        return false;
      }
    }
    roaring_bitmap_t * target = x.makeFull();
    if (target == nullptr) {
      return false;
    }
    libraryInPlace(op, target, y.isSmall() ? smallAsBitmap.get() : y.bitmap());
    x.settle();
    return true;
  }

  namespace {

    /** The values of a full bucket known to hold at most smallCapacity values, as a small bucket. */
    Bucket fewValues(const Bucket & full) {
      uint32_t values[smallCapacity];
      const uint32_t n = static_cast<uint32_t>(roaring_bitmap_get_cardinality(full.bitmap()));
      roaring_bitmap_to_uint32_array(full.bitmap(), values);
      return Bucket(full.high, values, n);
    }


    bool allIn(const Bucket & small, const Bucket & other) {
      for (uint32_t k = 0; k < small.smallCount(); ++k) {
        if (!other.contains(small.smallLows()[k])) {
          return false;
        }
      }
      return true;
    }

  }  // namespace

  bool equalBuckets(const Bucket & x, const Bucket & y) {
    if (!x.isSmall() && !y.isSmall()) {
      return roaring_bitmap_equals(x.bitmap(), y.bitmap());
    }
    const Bucket & small = x.isSmall() ? x : y;
    const Bucket & other = x.isSmall() ? y : x;
    return other.cardinality() == small.smallCount() && allIn(small, other);
  }

  bool subsetBucket(const Bucket & x, const Bucket & y) {
    if (x.isSmall()) {
      return allIn(x, y);
    }
    if (!y.isSmall()) {
      return roaring_bitmap_is_subset(x.bitmap(), y.bitmap());
    }
    return !holdsMoreThan(x.bitmap(), y.smallCount()) && allIn(fewValues(x), y);
  }

  bool intersectBuckets(const Bucket & x, const Bucket & y) {
    if (!x.isSmall() && !y.isSmall()) {
      return roaring_bitmap_intersect(x.bitmap(), y.bitmap());
    }
    return andCardinalityBuckets(x, y) != 0;
  }

  uint64_t andCardinalityBuckets(const Bucket & x, const Bucket & y) {
    if (!x.isSmall() && !y.isSmall()) {
      return roaring_bitmap_and_cardinality(x.bitmap(), y.bitmap());
    }
    const Bucket & small = x.isSmall() ? x : y;
    const Bucket & other = x.isSmall() ? y : x;
    uint64_t n = 0;
    for (uint32_t k = 0; k < small.smallCount(); ++k) {
      n += other.contains(small.smallLows()[k]) ? 1 : 0;
    }
    return n;
  }

  bool sameValues(const Bucket & x, const roaring_bitmap_t * bits) {
    if (!x.isSmall()) {
      return roaring_bitmap_equals(x.bitmap(), bits);
    }
    if (roaring_bitmap_get_cardinality(bits) != x.smallCount()) {
      return false;
    }
    for (uint32_t k = 0; k < x.smallCount(); ++k) {
      if (!roaring_bitmap_contains(bits, x.smallLows()[k])) {
        return false;
      }
    }
    return true;
  }

}  // namespace bitmap64
