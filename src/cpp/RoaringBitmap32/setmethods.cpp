// The language's Set methods (union, intersection, difference, symmetricDifference, isSubsetOf, isSupersetOf,
// isDisjointFrom) for another bitmap: one library call, nothing converted. For any other argument they return
// undefined; the wrappers that index.js puts in their place then read that argument as a set-like object.
#include "../messages.h"
#include "RoaringBitmap32.h"

namespace {

  using BinaryOperation = roaring_bitmap_t * (*)(const roaring_bitmap_t *, const roaring_bitmap_t *);
  using Predicate = bool (*)(const roaring_bitmap_t *, const roaring_bitmap_t *);

  inline const RoaringBitmap32 * otherBitmap(const FunctionInfo & info) {
    return info.Length() < 1 ? nullptr : RoaringBitmap32::tryUnwrap(AddonData::from(info), info[0]);
  }

  // No handle scope of its own: the engine opens one around every callback, and this one makes a fixed few handles.
  template <BinaryOperation operation, bitmap32::sparse::Operation op>
  void combine(const FunctionInfo & info, const char * failedMessage) {
    v8::Isolate * isolate = info.GetIsolate();
    const RoaringBitmap32 * self = RoaringBitmap32::unwrapThis(info);
    const RoaringBitmap32 * other = otherBitmap(info);
    if (other == nullptr) {
      return;
    }
    v8::Local<v8::Object> result;
    RoaringBitmap32 * target = RoaringBitmap32::create(self->addon, result);
    if (target == nullptr) {
      return;
    }
    if (target->combineCompact(op, *self, *other)) {
      return info.GetReturnValue().Set(result);
    }
    roaring_bitmap_t * combined = operation(self->bitmap(), other->bitmap());
    if (combined == nullptr) {
      return v8utils::throwError(isolate, failedMessage);
    }
    target->replaceContent(bitmap32::engine::Bitmap(combined));
    info.GetReturnValue().Set(result);
  }

  template <Predicate predicate, bool swapped, bool negated>
  void compare(const FunctionInfo & info) {
    const RoaringBitmap32 * self = RoaringBitmap32::unwrapThis(info);
    const RoaringBitmap32 * other = otherBitmap(info);
    if (other == nullptr) {
      return;
    }
    const bool answer = swapped ? predicate(other->bitmap(), self->bitmap()) : predicate(self->bitmap(), other->bitmap());
    info.GetReturnValue().Set(negated ? !answer : answer);
  }

}  // namespace

void RoaringBitmap32::unionWithBitmap(const FunctionInfo & info) {
  combine<roaring_bitmap_or, bitmap32::sparse::Operation::union_>(info, messages::unionFailed);
}

void RoaringBitmap32::intersectionWithBitmap(const FunctionInfo & info) {
  combine<roaring_bitmap_and, bitmap32::sparse::Operation::intersection>(info, messages::intersectionFailed);
}

void RoaringBitmap32::differenceWithBitmap(const FunctionInfo & info) {
  combine<roaring_bitmap_andnot, bitmap32::sparse::Operation::difference>(info, messages::differenceFailed);
}

void RoaringBitmap32::symmetricDifferenceWithBitmap(const FunctionInfo & info) {
  combine<roaring_bitmap_xor, bitmap32::sparse::Operation::symmetricDifference>(info, messages::symmetricDifferenceFailed);
}

void RoaringBitmap32::isSubsetOfBitmap(const FunctionInfo & info) {
  compare<bitmap32::engine::isSubsetOf, false, false>(info);
}

void RoaringBitmap32::isSupersetOfBitmap(const FunctionInfo & info) {
  compare<bitmap32::engine::isSubsetOf, true, false>(info);
}

void RoaringBitmap32::isDisjointFromBitmap(const FunctionInfo & info) {
  compare<roaring_bitmap_intersect, false, true>(info);
}
