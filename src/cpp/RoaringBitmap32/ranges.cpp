// Range operations over half-open ranges [start, end) with 0 <= start < end <= 4294967296. Bounds come from number
// primitives only; a range that cannot be read is refused quietly (false, 0, no change, an empty bitmap), never
// thrown about.
#include <cmath>

#include "RoaringBitmap32.h"

namespace {

  constexpr double RANGE_END_MAX = 4294967296.0;

  struct Range {
    uint64_t start;
    uint64_t end;  // exclusive
  };

  /** The first two arguments as doubles; false when one is missing, not a number primitive, or NaN. */
  inline bool readBounds(const FunctionInfo & info, double & start, double & end) {
    if (info.Length() < 2) {
      return false;
    }
    v8::Local<v8::Value> startArg = info[0];
    v8::Local<v8::Value> endArg = info[1];
    if (!startArg->IsNumber() || !endArg->IsNumber()) {
      return false;
    }
    start = startArg.As<v8::Number>()->Value();
    end = endArg.As<v8::Number>()->Value();
    return !std::isnan(start) && !std::isnan(end);
  }

  /** Membership tests: bounds are rounded up and must already lie inside the 32-bit space. */
  inline bool readTestRange(const FunctionInfo & info, Range & range) {
    double start, end;
    if (!readBounds(info, start, end)) {
      return false;
    }
    start = std::ceil(start);
    end = std::ceil(end);
    if (start < 0 || end > RANGE_END_MAX || start >= end) {
      return false;
    }
    range.start = static_cast<uint64_t>(start);
    range.end = static_cast<uint64_t>(end);
    return true;
  }

  /** Counting, changing and building: bounds are clamped into the 32-bit space and cut toward zero. */
  inline bool readClampedRange(const FunctionInfo & info, Range & range) {
    double start, end;
    if (!readBounds(info, start, end)) {
      return false;
    }
    if (end < 0) {
      return false;
    }
    if (start < 0) {
      start = 0;
    }
    if (end > RANGE_END_MAX) {
      end = RANGE_END_MAX;
    }
    start = std::trunc(start);
    end = std::trunc(end);
    if (start >= end) {  // also a start of 4294967296 or more, +Infinity included
      return false;
    }
    range.start = static_cast<uint64_t>(start);
    range.end = static_cast<uint64_t>(end);
    return true;
  }

  /** How many 65536-value containers a range reaches into: the work a range change can do to the storage. */
  inline uint64_t containersSpanned(const Range & range) { return ((range.end - 1) >> 16) - (range.start >> 16) + 1; }

}  // namespace

void RoaringBitmap32::hasRange(const FunctionInfo & info) {
  Range range;
  if (!readTestRange(info, range)) {
    return info.GetReturnValue().Set(false);
  }
  const RoaringBitmap32 * self = unwrapThis(info);
  info.GetReturnValue().Set(bitmap32::engine::containsRange(*self->bitmap(), range.start, range.end));
}

void RoaringBitmap32::rangeCardinality(const FunctionInfo & info) {
  Range range;
  if (!readClampedRange(info, range)) {
    return info.GetReturnValue().Set(0);
  }
  const RoaringBitmap32 * self = unwrapThis(info);
  const uint64_t count = roaring_bitmap_range_cardinality(self->bitmap(), range.start, range.end);
  info.GetReturnValue().Set(static_cast<double>(count));
}

void RoaringBitmap32::flipRange(const FunctionInfo & info) {
  Range range;
  if (!readClampedRange(info, range)) {
    return;
  }
  RoaringBitmap32 * self = unwrapThis(info);
  self->changeContent(containersSpanned(range),
    [&range](roaring_bitmap_t * bitmap) {
      roaring_bitmap_flip_inplace(bitmap, range.start, range.end);
      bitmap32::engine::keepKindRule(*bitmap, range.start, range.end);
    });
}

void RoaringBitmap32::addRange(const FunctionInfo & info) {
  Range range;
  if (!readClampedRange(info, range)) {
    return;
  }
  RoaringBitmap32 * self = unwrapThis(info);
  self->changeContent(containersSpanned(range), [&range](roaring_bitmap_t * bitmap) {
    roaring_bitmap_add_range_closed(bitmap, static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.end - 1));
    bitmap32::engine::keepKindRule(*bitmap, range.start, range.end);
  });
}

void RoaringBitmap32::removeRange(const FunctionInfo & info) {
  Range range;
  if (!readClampedRange(info, range)) {
    return;
  }
  RoaringBitmap32 * self = unwrapThis(info);
  self->changeContent(containersSpanned(range), [&range](roaring_bitmap_t * bitmap) {
    roaring_bitmap_remove_range_closed(
      bitmap, static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.end - 1));
    bitmap32::engine::keepKindRule(*bitmap, range.start, range.end);
  });
}

void RoaringBitmap32::fromRangeStatic(const FunctionInfo & info) {
  AddonData * addon = AddonData::from(info);
  v8::Local<v8::Object> result;
  if (!newInstance(addon).ToLocal(&result)) {
    return;
  }
  info.GetReturnValue().Set(result);

  uint32_t step = 1;
  if (info.Length() >= 3) {
    v8::Local<v8::Value> stepArg = info[2];
    if (stepArg->IsUint32()) {
      const uint32_t given = stepArg.As<v8::Uint32>()->Value();
      if (given != 0) {
        step = given;
      }
    }
  }

  Range range;
  if (!readClampedRange(info, range)) {
    return;
  }

  RoaringBitmap32 * record = RoaringBitmap32::unwrap(result);
  if (record == nullptr) {
    return;
  }
  record->replaceContent(bitmap32::engine::fromRange(range.start, range.end, step));
}
