// Ranges [start, end) with 0 <= start, end <= 2^64, bounds given as bigints or safe integer numbers. A range with
// start >= end is empty: it changes nothing, counts 0 and, as for RoaringBitmap32, is not reported as contained.
#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  // A range adds at most this many values at once: every 2^16 of them can take a container of their own, so an
  // unbounded range (up to 2^64 values) would exhaust memory instead of failing.
  constexpr uint64_t maxAddedRange = uint64_t{1} << 36;

  struct Range {
    bool empty = true;
    uint64_t first = 0;
    uint64_t last = 0;  // inclusive
  };

  bool readRange(const FunctionInfo & info, const char * method, Range & range) {
    uint64_t start = 0, end = 0;
    bool startAtTop = false, endAtTop = false;
    for (int k = 0; k < 2; ++k) {
      const input64::Refusal refusal =
        input64::readBound(info[k], k == 0 ? start : end, k == 0 ? startAtTop : endAtTop);
      if (refusal != input64::Refusal::none) {
        input64::throwRefusal(info.GetIsolate(), method, refusal, messages64::boundType, messages64::boundRange);
        return false;
      }
    }
    if (startAtTop || (!endAtTop && start >= end)) {
      range.empty = true;
      return true;
    }
    range.empty = false;
    range.first = start;
    range.last = endAtTop ? UINT64_MAX : end - 1;
    return true;
  }

  /** The number of 2^16-value chunks a range reaches into: about the containers a change can touch. */
  inline uint64_t chunksSpanned(const Range & range) { return (range.last >> 16) - (range.first >> 16) + 1; }

}  // namespace

void RoaringBitmap64::addRange(const FunctionInfo & info) {
  Range range;
  if (!readRange(info, "addRange", range)) {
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
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap64::removeRange(const FunctionInfo & info) {
  Range range;
  if (!readRange(info, "removeRange", range)) {
    return;
  }
  if (!range.empty) {
    RoaringBitmap64 * self = unwrapThis(info);
    self->change([&range](bitmap64::Buckets & b) {
      b.removeRange(range.first, range.last);
      return true;
    });
  }
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap64::hasRange(const FunctionInfo & info) {
  Range range;
  if (!readRange(info, "hasRange", range)) {
    return;
  }
  const RoaringBitmap64 * self = unwrapThis(info);
  info.GetReturnValue().Set(!range.empty && self->buckets.containsRange(range.first, range.last));
}

void RoaringBitmap64::rangeCardinality(const FunctionInfo & info) {
  Range range;
  if (!readRange(info, "rangeCardinality", range)) {
    return;
  }
  const RoaringBitmap64 * self = unwrapThis(info);
  const uint64_t count = range.empty ? 0 : self->buckets.rangeCardinality(range.first, range.last);
  info.GetReturnValue().Set(static_cast<double>(count));
}
