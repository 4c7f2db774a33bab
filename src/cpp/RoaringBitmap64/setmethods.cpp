// The language's Set methods for another RoaringBitmap64: one native call over the buckets. For any other argument
// they return undefined; the wrappers that set-methods.js puts in their place then read it as a set-like object.
#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  using Build = bool (*)(const bitmap64::Buckets &, const bitmap64::Buckets &, bitmap64::Buckets &);
  using Predicate = bool (*)(const bitmap64::Buckets &, const bitmap64::Buckets &);

  // Runs one bucket operation on the receiver and another RoaringBitmap64 and returns the result
  // as a new bitmap, leaving both inputs as they were. The operation is a template argument, so
  // each public method is a single instantiation. An argument that is not a RoaringBitmap64 leaves
  // the return value undefined without throwing.
  template <Build build>
  void combine(const FunctionInfo & info, const char * method) {
    AddonData * addon = AddonData::from(info);
    const RoaringBitmap64 * self = RoaringBitmap64::unwrapThis(info);
    const RoaringBitmap64 * other = RoaringBitmap64::tryUnwrap(addon, info[0]);
    if (other == nullptr) {
      return;
    }
    v8::Local<v8::Object> object;
    RoaringBitmap64 * record = nullptr;
    if (!RoaringBitmap64::newInstance(addon, object, record)) {
      return;
    }
    // The output is the new record's own buckets, so the inputs stay separate from it even when a
    // bitmap is combined with itself. On false the half-built object is never returned.
    if (!record->change([self, other](bitmap64::Buckets & out) { return build(self->content(), other->content(), out); })) {
      return input64::throwError(info.GetIsolate(), method, messages64::outOfMemory);
    }
    info.GetReturnValue().Set(object);
  }

  // Answers a yes-or-no question with one predicate: swapped exchanges the operands and negated
  // flips the answer. As in combine, a foreign argument gives undefined, not false.
  template <Predicate predicate, bool swapped, bool negated>
  void compare(const FunctionInfo & info) {
    const RoaringBitmap64 * self = RoaringBitmap64::unwrapThis(info);
    const RoaringBitmap64 * other = RoaringBitmap64::tryUnwrap(AddonData::from(info), info[0]);
    if (other == nullptr) {
      return;
    }
    const bool answer =
      swapped ? predicate(other->content(), self->content()) : predicate(self->content(), other->content());
    info.GetReturnValue().Set(negated ? !answer : answer);
  }

}  // namespace

void RoaringBitmap64::unionWithBitmap(const FunctionInfo & info) { combine<bitmap64::orOf>(info, "union"); }
void RoaringBitmap64::intersectionWithBitmap(const FunctionInfo & info) {
  combine<bitmap64::andOf>(info, "intersection");
}
void RoaringBitmap64::differenceWithBitmap(const FunctionInfo & info) {
  combine<bitmap64::andNotOf>(info, "difference");
}
void RoaringBitmap64::symmetricDifferenceWithBitmap(const FunctionInfo & info) {
  combine<bitmap64::xorOf>(info, "symmetricDifference");
}
void RoaringBitmap64::isSubsetOfBitmap(const FunctionInfo & info) { compare<bitmap64::isSubset, false, false>(info); }
// A contains B exactly when B is a subset of A, so the subset test runs with its operands swapped.
void RoaringBitmap64::isSupersetOfBitmap(const FunctionInfo & info) { compare<bitmap64::isSubset, true, false>(info); }
void RoaringBitmap64::isDisjointFromBitmap(const FunctionInfo & info) {
  // Disjoint is the negation of intersects: for {1, 2} and {3} intersects is false, so the answer
  // is true.
  compare<bitmap64::intersects, false, true>(info);
}
