// Ranges [start, end) with 0 <= start, end <= 2^64, bounds given as bigints or safe integer numbers. A range with
// start >= end is empty: it changes nothing, counts 0 and, as for RoaringBitmap32, is not reported as contained.
#include "../core/bitmap64/navigation.h"
#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  // A range adds at most this many values at once: every 2^16 of them can take a container of their own, so an
  // unbounded range (up to 2^64 values) would exhaust memory instead of failing.
  constexpr uint64_t maxAddedRange = uint64_t{1} << 36;
  constexpr uint64_t maxSteppedValues = uint64_t{1} << 26;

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
  info.GetReturnValue().Set(info.This());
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
  info.GetReturnValue().Set(info.This());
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

/**
 * fromRange(start, end, step): start, start + step, ... below end, with the bounds as the range methods read them;
 * a missing step is 1. Refuses what addRange refuses, counting the values the range would hold.
 */
void RoaringBitmap64::fromRangeStatic(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  input64::Range range;
  if (!input64::readRange(info, "fromRange", range)) {
    return;
  }
  uint64_t step = 1;
  if (!info[2]->IsUndefined()) {
    const input64::Refusal refusal = input64::readValue(info[2], step);
    if (refusal != input64::Refusal::none || step == 0) {
      return input64::throwRefusal(isolate, "fromRange", refusal == input64::Refusal::type ? refusal : input64::Refusal::range,
        messages64::stepType, messages64::stepRange);
    }
  }
  // Stepped values are added one by one and may each take a bucket, so they have a lower bound than a plain range.
  if (!range.empty && (range.last - range.first) / step >= (step == 1 ? maxAddedRange : maxSteppedValues)) {
    return input64::throwRangeError(isolate, "fromRange", step == 1 ? messages64::rangeTooLarge : messages64::steppedRangeTooLarge);
  }
  v8::Local<v8::Object> object;
  RoaringBitmap64 * record = nullptr;
  if (!newInstance(AddonData::from(info), object, record)) {
    return;
  }
  if (!range.empty) {
    const bool ok = record->change([&range, step](bitmap64::Buckets & b) {
      if (step == 1) {
        return b.addRange(range.first, range.last);
      }
      // Values in batches, each batch to the buckets in one bulk call.
      uint64_t batch[4096];
      size_t n = 0;
      for (uint64_t value = range.first;;) {
        batch[n++] = value;
        const bool last = range.last - value < step;
        if (n == 4096 || last) {
          if (!b.addMany(batch, n)) {
            return false;
          }
          n = 0;
        }
        if (last) {
          return true;
        }
        value += step;
      }
    });
    if (!ok) {
      return input64::throwError(isolate, "fromRange", messages64::outOfMemory);
    }
  }
  info.GetReturnValue().Set(object);
}
