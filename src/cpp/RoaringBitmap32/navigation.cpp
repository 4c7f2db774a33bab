// Navigation: the value or the absent value next to a point, the values of a range and of a span of ranks. These
// members are newer than the rest of the class and follow the usual JavaScript rules: a missing or wrong argument
// is a TypeError or RangeError that names the method, never a quiet answer. Nothing here moves the version counter.
#include <algorithm>
#include <cmath>

#include "../core/engine/engine.h"
#include "../messages.h"
#include "RoaringBitmap32.h"

namespace {

  constexpr double valueMax = 4294967295.0;
  constexpr double rangeEndMax = 4294967296.0;
  constexpr double rankMax = 4294967296.0;

  using Messages = messages::NavigationMessages;

  /** An integer argument in [0, max]; fallback when undefined and allowed. False after throwing. */
  bool readInteger(const FunctionInfo & info, int index, double max, const Messages & texts, bool optional,
    double fallback, double & out) {
    v8::Local<v8::Value> arg = info[index];  // undefined when missing
    if (optional && arg->IsUndefined()) {
      out = fallback;
      return true;
    }
    if (!arg->IsNumber()) {
      v8utils::throwTypeError(info.GetIsolate(), texts.notNumber);
      return false;
    }
    const double value = arg.As<v8::Number>()->Value();
    if (!(value >= 0 && value <= max) || std::trunc(value) != value) {
      v8utils::throwRangeError(info.GetIsolate(), texts.outOfRange);
      return false;
    }
    out = value;
    return true;
  }

  /** Two optional bounds, the first not above the second. */
  bool readBounds(const FunctionInfo & info, double max, const Messages & texts, uint64_t & from, uint64_t & to) {
    double start, end;
    if (!readInteger(info, 0, max, texts, true, 0, start) || !readInteger(info, 1, max, texts, true, max, end)) {
      return false;
    }
    if (start > end) {
      v8utils::throwRangeError(info.GetIsolate(), texts.reversed);
      return false;
    }
    from = static_cast<uint64_t>(start);
    to = static_cast<uint64_t>(end);
    return true;
  }

  using Query = bool (*)(const roaring_bitmap_t &, uint32_t, uint32_t &);

  void answerQuery(const FunctionInfo & info, Query query, const Messages & texts) {
    double x;
    if (!readInteger(info, 0, valueMax, texts, false, 0, x)) {
      return;
    }
    const RoaringBitmap32 * self = RoaringBitmap32::unwrapThis(info);
    uint32_t found;
    if (query(*self->bitmap(), static_cast<uint32_t>(x), found)) {
      info.GetReturnValue().Set(found);
    }
  }

  /**
   * A new Uint32Array of count elements through the cached constructor, checked to be one with that room; empty
   * after throwing. The constructor may be user code that changes the bitmap, so the caller checks the version.
   */
  v8::MaybeLocal<v8::Object> newResultArray(
    AddonData * addon, uint64_t count, const char * allocationFailed, v8utils::TypedArrayContent<uint32_t> & content) {
    v8::Isolate * isolate = addon->isolate;
    v8::Local<v8::Object> array;
    if (!addon->jsTypes.newUint32ArrayToFill(isolate, count, content).ToLocal(&array)) {
      return v8::MaybeLocal<v8::Object>();
    }
    if (!array->IsUint32Array() || content.length < count || (count != 0 && content.data == nullptr)) {
      v8utils::throwError(isolate, allocationFailed);
      return v8::MaybeLocal<v8::Object>();
    }
    return array;
  }

  /**
   * Fills the array's first count elements through read(out, count), which returns how many it wrote; false after
   * throwing, when the bitmap changed while the array was made.
   */
  template <typename Read>
  bool fillResult(const FunctionInfo & info, const RoaringBitmap32 * self, uint64_t version,
    const v8utils::TypedArrayContent<uint32_t> & content, uint64_t count, Read read) {
    if (self->contentVersion() != version) {
      v8utils::throwError(info.GetIsolate(), messages::changedDuringAllocation);
      return false;
    }
    if (count == 0) {
      return true;
    }
    const size_t written = read(content.data, static_cast<size_t>(count));
    // The memory may come unzeroed: no element is left as it was found.
    std::fill(content.data + written, content.data + count, 0U);
    return true;
  }

}  // namespace

void RoaringBitmap32::nextValue(const FunctionInfo & info) {
  answerQuery(info, bitmap32::navigation::nextValue, messages::nextValueMessages);
}

void RoaringBitmap32::previousValue(const FunctionInfo & info) {
  answerQuery(info, bitmap32::navigation::previousValue, messages::previousValueMessages);
}

void RoaringBitmap32::nextAbsentValue(const FunctionInfo & info) {
  answerQuery(info, bitmap32::navigation::nextAbsentValue, messages::nextAbsentValueMessages);
}

void RoaringBitmap32::previousAbsentValue(const FunctionInfo & info) {
  answerQuery(info, bitmap32::navigation::previousAbsentValue, messages::previousAbsentValueMessages);
}

void RoaringBitmap32::rangeUint32Array(const FunctionInfo & info) {
  uint64_t from, to;
  if (!readBounds(info, rangeEndMax, messages::rangeUint32ArrayMessages, from, to)) {
    return;
  }
  RoaringBitmap32 * self = unwrapThis(info);
  const uint64_t version = self->contentVersion();
  const uint64_t count = bitmap32::navigation::countRange(*self->bitmap(), from, to);
  v8utils::TypedArrayContent<uint32_t> content;
  v8::Local<v8::Object> array;
  const auto read = [self, from, to](uint32_t * out, size_t capacity) {
    return bitmap32::navigation::readRange(*self->bitmap(), from, to, false, out, capacity);
  };
  if (!newResultArray(self->addon, count, messages::rangeUint32ArrayAllocationFailed, content).ToLocal(&array) ||
      !fillResult(info, self, version, content, count, read)) {
    return;
  }
  info.GetReturnValue().Set(array);
}

void RoaringBitmap32::sliceByRank(const FunctionInfo & info) {
  uint64_t startRank, endRank;
  if (!readBounds(info, rankMax, messages::sliceByRankMessages, startRank, endRank)) {
    return;
  }
  RoaringBitmap32 * self = unwrapThis(info);
  const uint64_t version = self->contentVersion();
  const uint64_t size = self->size();
  if (endRank > size) {
    endRank = size;
  }
  const uint64_t count = startRank < endRank ? endRank - startRank : 0;
  if (count != 0 && self->rankIndex() == nullptr) {
    return v8utils::throwError(info.GetIsolate(), messages::sliceByRankAllocationFailed);
  }
  // The index is read once the array is made and the bitmap is known unchanged; it is the one built above.
  const auto read = [self, startRank](uint32_t * out, size_t capacity) {
    const bitmap32::navigation::RankIndex * index = self->rankIndex();
    return index == nullptr ? 0 : index->readFrom(*self->bitmap(), startRank, out, capacity);
  };
  v8utils::TypedArrayContent<uint32_t> content;
  v8::Local<v8::Object> array;
  if (!newResultArray(self->addon, count, messages::sliceByRankAllocationFailed, content).ToLocal(&array) ||
      !fillResult(info, self, version, content, count, read)) {
    return;
  }
  info.GetReturnValue().Set(array);
}

// The JavaScript iterators call these with arguments they have checked already; any other caller gets a TypeError
// and nothing is read or written outside the given array.

void RoaringBitmap32::rangeWalkVersion(const FunctionInfo & info) {
  const RoaringBitmap32 * self = tryUnwrap(AddonData::from(info), info[0]);
  if (self == nullptr) {
    return v8utils::throwTypeError(info.GetIsolate(), messages::rangeWalkNotBitmap);
  }
  info.GetReturnValue().Set(static_cast<double>(self->contentVersion()));
}

/**
 * (bitmap, buffer, cursor): the next batch of a ranged walk into buffer; returns its count. The cursor, a
 * Float64Array [from, to, descending, version], is moved past the batch here, so the walk's next() does nothing
 * after the call but keep the count. A negative version marks a finished walk, which answers 0 whatever happened to
 * the bitmap since; the first empty batch marks it so.
 */
void RoaringBitmap32::readRangeBatch(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  const RoaringBitmap32 * self = tryUnwrap(AddonData::from(info), info[0]);
  if (self == nullptr || !info[1]->IsUint32Array() || !info[2]->IsFloat64Array()) {
    return v8utils::throwTypeError(isolate, messages::rangeWalkInvalidArguments);
  }
  const v8utils::TypedArrayContent<double> cursor(info[2]);
  if (cursor.length < 4) {
    return v8utils::throwTypeError(isolate, messages::rangeWalkInvalidArguments);
  }
  double * const state = cursor.data;
  if (!(state[3] >= 0)) {
    return info.GetReturnValue().Set(0U);
  }
  if (state[3] != static_cast<double>(self->contentVersion())) {
    return v8utils::throwError(isolate, messages::iteratorBitmapChanged);
  }
  const double start = state[0];
  const double end = state[1];
  const bool descending = state[2] != 0;
  const v8utils::TypedArrayContent<uint32_t> buffer(info[1]);
  const size_t capacity = static_cast<size_t>(buffer.length < 0xFFFFFFFFULL ? buffer.length : 0xFFFFFFFFULL);
  size_t count = 0;
  if (start >= 0 && end <= rangeEndMax && start < end && buffer.data != nullptr) {
    count = bitmap32::navigation::readRange(*self->bitmap(), static_cast<uint64_t>(std::ceil(start)),
      static_cast<uint64_t>(std::ceil(end)), descending, buffer.data, capacity);
  }
  if (count == 0) {
    state[3] = -1;
  } else if (descending) {
    state[1] = buffer.data[count - 1];
  } else {
    state[0] = static_cast<double>(buffer.data[count - 1]) + 1;
  }
  info.GetReturnValue().Set(static_cast<uint32_t>(count));
}
