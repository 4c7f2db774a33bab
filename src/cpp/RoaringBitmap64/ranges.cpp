// Ranges [start, end) with 0 <= start, end <= 2^64, bounds given as bigints or safe integer numbers. A range with
// start >= end is empty: it changes nothing, counts 0 and, as for RoaringBitmap32, is not reported as contained.
#include "../core/bitmap64/navigation.h"
#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  // A range adds at most this many values at once: every 2^16 of them can take a container of their own, so an
  // unbounded range (up to 2^64 values) would exhaust memory instead of failing.
  constexpr uint64_t maxAddedRange = uint64_t{1} << 36;

  /** The number of 2^16-value chunks a range reaches into: about the containers a change can touch. */
  inline uint64_t chunksSpanned(const input64::Range & range) { return (range.last >> 16) - (range.first >> 16) + 1; }

}  // namespace

void RoaringBitmap64::addRange(const FunctionInfo & info) {
  input64::Range range;
  if (!input64::readRange(info, "addRange", range)) {
    return;
  }
  if (!range.empty) {
    if (range.last - range.first >= maxAddedRange) {
      return input64::throwRangeError(info.GetIsolate(), "addRange", messages64::rangeTooLarge);
    }
    RoaringBitmap64 * self = unwrapThis(info);
    if (!self->change([&range](bitmap64::Buckets & b) { return b.addRange(range.first, range.last); },
          chunksSpanned(range))) {
      return input64::throwError(info.GetIsolate(), "addRange", messages64::outOfMemory);
    }
  }
  info.GetReturnValue().Set(info.Holder());
}

void RoaringBitmap64::removeRange(const FunctionInfo & info) {
  input64::Range range;
  if (!input64::readRange(info, "removeRange", range)) {
    return;
  }
  if (!range.empty) {
    RoaringBitmap64 * self = unwrapThis(info);
    self->change([&range](bitmap64::Buckets & b) {
      b.removeRange(range.first, range.last);
      return true;
    });
  }
  info.GetReturnValue().Set(info.Holder());
}

void RoaringBitmap64::hasRange(const FunctionInfo & info) {
  input64::Range range;
  if (!input64::readRange(info, "hasRange", range)) {
    return;
  }
  const RoaringBitmap64 * self = unwrapThis(info);
  info.GetReturnValue().Set(!range.empty && self->buckets.containsRange(range.first, range.last));
}

void RoaringBitmap64::rangeCardinality(const FunctionInfo & info) {
  input64::Range range;
  if (!input64::readRange(info, "rangeCardinality", range)) {
    return;
  }
  const RoaringBitmap64 * self = unwrapThis(info);
  const uint64_t count = range.empty ? 0 : self->buckets.rangeCardinality(range.first, range.last);
  info.GetReturnValue().Set(static_cast<double>(count));
}

void RoaringBitmap64::flipRange(const FunctionInfo & info) {
  input64::Range range;
  if (!input64::readRange(info, "flipRange", range)) {
    return;
  }
  if (!range.empty) {
    // A flip can add every value of the range, so it has addRange's bound.
    if (range.last - range.first >= maxAddedRange) {
      return input64::throwRangeError(info.GetIsolate(), "flipRange", messages64::rangeTooLarge);
    }
    RoaringBitmap64 * self = unwrapThis(info);
    if (!self->change([&range](bitmap64::Buckets & b) { return bitmap64::flipRange(b, range.first, range.last); },
          chunksSpanned(range))) {
      return input64::throwError(info.GetIsolate(), "flipRange", messages64::outOfMemory);
    }
  }
}
