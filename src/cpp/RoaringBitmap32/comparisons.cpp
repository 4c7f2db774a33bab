// Comparisons of the receiver with one other bitmap. Read-only, and never thrown about: without a bitmap argument a
// predicate answers false and a measure -1. The measures count without building the combined bitmap.
#include "RoaringBitmap32.h"

namespace {

  /** The record of the first argument when it is a bitmap, else null. */
  inline const RoaringBitmap32 * otherOperand(const FunctionInfo & info) {
    if (info.Length() < 1) {
      return nullptr;
    }
    return RoaringBitmap32::tryUnwrap(AddonData::from(info), info[0]);
  }

  // The flag trueForSelf is set where a bitmap compared with itself gives true whatever it holds,
  // so the answer needs no look at the contents. With it false, self-comparison goes through the
  // predicate like any other pair.
  template <bool (*predicate)(const roaring_bitmap_t *, const roaring_bitmap_t *), bool trueForSelf>
  void comparePredicate(const FunctionInfo & info) {
    const RoaringBitmap32 * self = RoaringBitmap32::unwrapThis(info);
    const RoaringBitmap32 * other = otherOperand(info);
    if (trueForSelf && other == self) {
      return info.GetReturnValue().Set(true);
    }
    if (other == nullptr) {
      return info.GetReturnValue().Set(false);
    }
    info.GetReturnValue().Set(predicate(self->bitmap(), other->bitmap()));
  }

  // Measure is the return type of the library function, a 64-bit count or a ratio. Both leave as a
  // double: a union can hold 4294967296 values, one more than a uint32_t can express, and a double
  // holds that count exactly.
  template <typename Measure, Measure (*measure)(const roaring_bitmap_t *, const roaring_bitmap_t *)>
  void compareMeasure(const FunctionInfo & info) {
    const RoaringBitmap32 * self = RoaringBitmap32::unwrapThis(info);
    const RoaringBitmap32 * other = otherOperand(info);
    if (other == nullptr) {
      // No count or ratio is negative, so -1 cannot be mistaken for a result.
      return info.GetReturnValue().Set(-1);
    }
    info.GetReturnValue().Set(static_cast<double>(measure(self->bitmap(), other->bitmap())));
  }

  /** A cardinality measure: counted by one merge when both operands are in the compact form. */
  template <uint64_t (*measure)(const roaring_bitmap_t *, const roaring_bitmap_t *), bitmap32::sparse::Operation op>
  void compareCardinality(const FunctionInfo & info) {
    const RoaringBitmap32 * self = RoaringBitmap32::unwrapThis(info);
    const RoaringBitmap32 * other = otherOperand(info);
    // The merge needs both operands compact. For {1, 5, 9} and {5, 7} it counts 1 for
    // intersection, 4 for union, 2 for difference and 3 for symmetric difference.
    if (other != nullptr && self->compact() != nullptr && other->compact() != nullptr) {
      const uint64_t count = bitmap32::sparse::combinedSize(op, *self->compact(), *other->compact());
      return info.GetReturnValue().Set(static_cast<double>(count));
    }
    // Also reached when the argument is no bitmap; the -1 comes from there.
    compareMeasure<uint64_t, measure>(info);
  }

}  // namespace

void RoaringBitmap32::isSubset(const FunctionInfo & info) {
  comparePredicate<bitmap32::engine::isSubsetOf, true>(info);
}

void RoaringBitmap32::isStrictSubset(const FunctionInfo & info) {
  comparePredicate<bitmap32::engine::isStrictSubsetOf, false>(info);
}

void RoaringBitmap32::isEqual(const FunctionInfo & info) {
  comparePredicate<roaring_bitmap_equals, true>(info);
}

// Not true for self: an empty bitmap shares no value with itself.
void RoaringBitmap32::intersects(const FunctionInfo & info) {
  comparePredicate<roaring_bitmap_intersect, false>(info);
}

void RoaringBitmap32::andCardinality(const FunctionInfo & info) {
  compareCardinality<roaring_bitmap_and_cardinality, bitmap32::sparse::Operation::intersection>(info);
}

void RoaringBitmap32::orCardinality(const FunctionInfo & info) {
  compareCardinality<roaring_bitmap_or_cardinality, bitmap32::sparse::Operation::union_>(info);
}

// Order matters here: the receiver comes first, so its values missing from the argument are
// counted.
void RoaringBitmap32::andNotCardinality(const FunctionInfo & info) {
  compareCardinality<roaring_bitmap_andnot_cardinality, bitmap32::sparse::Operation::difference>(info);
}

void RoaringBitmap32::xorCardinality(const FunctionInfo & info) {
  compareCardinality<roaring_bitmap_xor_cardinality, bitmap32::sparse::Operation::symmetricDifference>(info);
}

// Intersection size over union size, so {1, 5, 9} and {5, 7} give 1 / 4 = 0.25.
void RoaringBitmap32::jaccardIndex(const FunctionInfo & info) {
  compareMeasure<double, roaring_bitmap_jaccard_index>(info);
}
