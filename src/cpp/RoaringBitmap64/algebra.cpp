// Set algebra and comparisons with another RoaringBitmap64, in place, into a new bitmap, or counted without
// building one. The other operand must be a RoaringBitmap64 of this environment; anything else is a TypeError.
#include <vector>

#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  using InPlace = bool (*)(bitmap64::Buckets &, const bitmap64::Buckets &);
  using Build = bool (*)(const bitmap64::Buckets &, const bitmap64::Buckets &, bitmap64::Buckets &);
  using Count = uint64_t (*)(const bitmap64::Buckets &, const bitmap64::Buckets &);
  using Compare = bool (*)(const bitmap64::Buckets &, const bitmap64::Buckets &);

  // Returns null after throwing a TypeError that names the method, so a caller must return at once
  // on null. A missing argument reads as undefined and is refused in the same way.
  const RoaringBitmap64 * otherArgument(const FunctionInfo & info, int index, const char * method) {
    const RoaringBitmap64 * other = RoaringBitmap64::tryUnwrap(AddonData::from(info), info[index]);
    if (other == nullptr) {
      input64::throwTypeError(info.GetIsolate(), method, messages64::bitmapType);
    }
    return other;
  }

  // The operand is checked before the receiver is touched, so a wrong argument leaves the set and
  // its version as they were.
  void inPlace(const FunctionInfo & info, const char * method, InPlace op) {
    const RoaringBitmap64 * other = otherArgument(info, 0, method);
    if (other == nullptr) {
      return;
    }
    RoaringBitmap64 * self = RoaringBitmap64::unwrapThis(info);
    // For a.xorInPlace(a) both parameters of op are the same Buckets object, so each operation
    // passed in has to cope with reading what it is changing. Once op has run, the version moves
    // on even if it failed, and open iterators notice.
    if (!self->change([op, other](bitmap64::Buckets & b) { return op(b, other->content()); })) {
      return input64::throwError(info.GetIsolate(), method, messages64::outOfMemory);
    }
    info.GetReturnValue().Set(info.This());
  }

  void build(const FunctionInfo & info, const char * method, Build op) {
    const RoaringBitmap64 * a = otherArgument(info, 0, method);
    // The second operand is looked at only if the first was accepted, so one call never throws
    // twice.
    const RoaringBitmap64 * b = a == nullptr ? nullptr : otherArgument(info, 1, method);
    if (b == nullptr) {
      return;
    }
    v8::Local<v8::Object> object;
    RoaringBitmap64 * record = nullptr;
    // Creating the object can run a garbage collection; a and b survive it because the call's
    // arguments still hold their wrappers.
    if (!RoaringBitmap64::newInstance(AddonData::from(info), object, record)) {
      return;
    }
    // On failure the new object is never returned, so its wrapper becomes unreachable and the
    // record goes with it.
    if (!record->change([op, a, b](bitmap64::Buckets & out) { return op(a->content(), b->content(), out); })) {
      return input64::throwError(info.GetIsolate(), method, messages64::outOfMemory);
    }
    info.GetReturnValue().Set(object);
  }

  void count(const FunctionInfo & info, const char * method, Count op) {
    const RoaringBitmap64 * other = otherArgument(info, 0, method);
    if (other != nullptr) {
      const uint64_t n = op(RoaringBitmap64::unwrapThis(info)->content(), other->content());
      // Converted to a double, so counts above 2^53 lose precision.
      info.GetReturnValue().Set(static_cast<double>(n));
    }
  }

  // The receiver is the left operand and the argument the right one, which matters for the subset
  // tests: {1}.isSubset({1, 2}) is true, the reverse false.
  void compare(const FunctionInfo & info, const char * method, Compare op) {
    const RoaringBitmap64 * other = otherArgument(info, 0, method);
    if (other != nullptr) {
      info.GetReturnValue().Set(op(RoaringBitmap64::unwrapThis(info)->content(), other->content()));
    }
  }

  // For a subset, a smaller count means that b has a value a lacks. {1, 2} against {1, 2, 3} gives
  // 2 < 3, true; against itself 2 < 2, false. The counting is skipped when a is not a subset.
  bool isStrictSubsetOf(const bitmap64::Buckets & a, const bitmap64::Buckets & b) {
    return bitmap64::isSubset(a, b) && a.cardinality() < b.cardinality();
  }

}  // namespace

void RoaringBitmap64::andInPlace(const FunctionInfo & info) { inPlace(info, "andInPlace", bitmap64::andInPlace); }
void RoaringBitmap64::orInPlace(const FunctionInfo & info) { inPlace(info, "orInPlace", bitmap64::orInPlace); }
void RoaringBitmap64::xorInPlace(const FunctionInfo & info) { inPlace(info, "xorInPlace", bitmap64::xorInPlace); }
void RoaringBitmap64::andNotInPlace(const FunctionInfo & info) {
  inPlace(info, "andNotInPlace", bitmap64::andNotInPlace);
}

// The static forms take both operands as arguments and leave them unchanged, the result going into
// a new bitmap.
void RoaringBitmap64::andStatic(const FunctionInfo & info) { build(info, "and", bitmap64::andOf); }
void RoaringBitmap64::orStatic(const FunctionInfo & info) { build(info, "or", bitmap64::orOf); }
void RoaringBitmap64::xorStatic(const FunctionInfo & info) { build(info, "xor", bitmap64::xorOf); }
void RoaringBitmap64::andNotStatic(const FunctionInfo & info) { build(info, "andNot", bitmap64::andNotOf); }

void RoaringBitmap64::andCardinality(const FunctionInfo & info) {
  count(info, "andCardinality", bitmap64::andCardinality);
}
void RoaringBitmap64::orCardinality(const FunctionInfo & info) { count(info, "orCardinality", bitmap64::orCardinality); }
void RoaringBitmap64::xorCardinality(const FunctionInfo & info) {
  count(info, "xorCardinality", bitmap64::xorCardinality);
}
void RoaringBitmap64::andNotCardinality(const FunctionInfo & info) {
  count(info, "andNotCardinality", bitmap64::andNotCardinality);
}

void RoaringBitmap64::jaccardIndex(const FunctionInfo & info) {
  const RoaringBitmap64 * other = otherArgument(info, 0, "jaccardIndex");
  if (other == nullptr) {
    return;
  }
  const bitmap64::Buckets & self = unwrapThis(info)->content();
  const double both = static_cast<double>(bitmap64::andCardinality(self, other->content()));
  // The size of the union follows from the two sizes less the shared values, so the sets are
  // compared just once. For {1, 2, 3} and {2, 3, 4}, both is 2 and either is 3 + 3 - 2 = 4, giving
  // 0.5. If just one set is empty the result is 0.
  const double either = static_cast<double>(self.cardinality() + other->content().cardinality()) - both;
  info.GetReturnValue().Set(both / either);  // NaN for two empty sets, as for RoaringBitmap32
}

void RoaringBitmap64::isSubset(const FunctionInfo & info) { compare(info, "isSubset", bitmap64::isSubset); }
void RoaringBitmap64::isStrictSubset(const FunctionInfo & info) { compare(info, "isStrictSubset", isStrictSubsetOf); }
void RoaringBitmap64::isEqual(const FunctionInfo & info) { compare(info, "isEqual", bitmap64::isEqual); }
void RoaringBitmap64::intersects(const FunctionInfo & info) { compare(info, "intersects", bitmap64::intersects); }
