// Navigation and extraction: the absent value at or after (before) a point, the values of a range or of a run of
// ranks as one BigUint64Array, and the batch reader behind the JavaScript walks. Each is one native call.
#include <algorithm>
#include <cmath>

#include "../core/bitmap64/navigation.h"
#include "RoaringBitmap64.h"
#include "guards.h"
#include "input.h"

namespace {

  // Cursor slots of the batch reader: the range's start and end, each as a high and a low 32-bit half (the end may
  // be 2^64, a high of 2^32), the direction, and the version the walk began at (-2: begin now; -1: finished).
  constexpr uint32_t cursorStartHigh = 0;
  constexpr uint32_t cursorStartLow = 1;
  constexpr uint32_t cursorEndHigh = 2;
  constexpr uint32_t cursorEndLow = 3;
  constexpr uint32_t cursorDescending = 4;
  constexpr uint32_t cursorVersion = 5;
  constexpr uint32_t cursorSlots = 6;
  constexpr double beginNow = -2;
  constexpr double halfEnd = 4294967296.0;

  /** A point of the cursor, 0 to 2^64 as high * 2^32 + low; false when the slots do not hold one. */
  bool readPoint(const double * slots, uint32_t high, uint32_t low, uint64_t & value, bool & atTop) {
    const double h = slots[high], l = slots[low];
    if (!(h >= 0 && h <= halfEnd && l >= 0 && l < halfEnd) || std::trunc(h) != h || std::trunc(l) != l ||
        (h == halfEnd && l != 0)) {
      return false;
    }
    atTop = h == halfEnd;
    value = atTop ? UINT64_MAX : (static_cast<uint64_t>(h) << 32) | static_cast<uint64_t>(l);
    return true;
  }

  void writePoint(double * slots, uint32_t high, uint32_t low, uint64_t value, bool atTop) {
    slots[high] = atTop ? halfEnd : static_cast<double>(value >> 32);
    slots[low] = atTop ? 0 : static_cast<double>(value & 0xFFFFFFFFu);
  }

  void absent(const FunctionInfo & info, const char * method,
    bool (*search)(const bitmap64::Buckets &, uint64_t, uint64_t &)) {
    uint64_t from;
    if (!input64::valueArgument(info, 0, method, from)) {
      return;
    }
    uint64_t found = 0;
    if (search(RoaringBitmap64::unwrapThis(info)->content(), from, found)) {
      info.GetReturnValue().Set(v8::BigInt::NewFromUnsigned(info.GetIsolate(), found));
    }
  }

  /** A rank argument: undefined gives fallback; a bigint or a safe integer number >= 0 otherwise. */
  bool rankArgument(const FunctionInfo & info, int index, uint64_t fallback, uint64_t & out) {
    if (info[index]->IsUndefined()) {
      out = fallback;
      return true;
    }
    bool atTop = false;
    const input64::Refusal refusal = input64::readBound(info[index], out, atTop);
    if (refusal != input64::Refusal::none) {
      input64::throwRefusal(info.GetIsolate(), "sliceByRank", refusal, messages64::rankType, messages64::rankRange);
      return false;
    }
    return true;
  }

}  // namespace

void RoaringBitmap64::nextAbsentValue(const FunctionInfo & info) {
  absent(info, "nextAbsentValue", bitmap64::nextAbsent);
}

void RoaringBitmap64::previousAbsentValue(const FunctionInfo & info) {
  absent(info, "previousAbsentValue", bitmap64::previousAbsent);
}

void RoaringBitmap64::rangeBigUint64Array(const FunctionInfo & info) {
  input64::Range range;
  if (!input64::readRange(info, "rangeBigUint64Array", range, true)) {
    return;
  }
  const RoaringBitmap64 * self = unwrapThis(info);
  const uint64_t count = range.empty ? 0 : self->buckets.rangeCardinality(range.first, range.last);
  v8::Local<v8::BigUint64Array> array;
  uint64_t * data = nullptr;
  if (!input64::newBigUint64Array(info.GetIsolate(), "rangeBigUint64Array", count, array, data)) {
    return;
  }
  if (count != 0) {
    bitmap64::readRange(self->buckets, range.first, range.last, false, data, static_cast<size_t>(count));
  }
  info.GetReturnValue().Set(array);
}

void RoaringBitmap64::sliceByRank(const FunctionInfo & info) {
  RoaringBitmap64 * self = unwrapThis(info);
  const bitmap64::Vector<uint64_t> & before = self->countsBefore();
  if (before.empty()) {
    return input64::throwError(info.GetIsolate(), "sliceByRank", messages64::outOfMemory);
  }
  const uint64_t size = before.back();
  uint64_t startRank = 0, endRank = 0;
  if (!rankArgument(info, 0, 0, startRank) || !rankArgument(info, 1, size, endRank)) {
    return;
  }
  if (endRank > size) {
    endRank = size;
  }
  const uint64_t count = startRank < endRank ? endRank - startRank : 0;
  v8::Local<v8::BigUint64Array> array;
  uint64_t * data = nullptr;
  if (!input64::newBigUint64Array(info.GetIsolate(), "sliceByRank", count, array, data)) {
    return;
  }
  if (count != 0) {
    // The bucket holding the start rank: the last whose count before it is <= the rank.
    const size_t bucket = static_cast<size_t>(std::upper_bound(before.begin(), before.end() - 1, startRank) - before.begin()) - 1;
    size_t at = bucket;
    uint64_t offset = startRank - before[bucket];
    self->buckets.read(at, offset, data, static_cast<size_t>(count));
  }
  info.GetReturnValue().Set(array);
}

/**
 * readBatch(bitmap, buffer, cursor): fills the BigUint64Array buffer with the next values of the cursor's range and
 * returns how many; 0 once the range is exhausted, which marks the cursor finished. A walk whose bitmap has changed
 * since it began throws. The cursor lives in JavaScript, so every slot is checked before it is used.
 */
void RoaringBitmap64::readBatch(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  RoaringBitmap64 * self = tryUnwrap(AddonData::from(info), info[0]);
  if (self == nullptr || !info[1]->IsBigUint64Array() || !info[2]->IsFloat64Array()) {
    return input64::throwTypeError(isolate, "readBatch", messages64::readerType);
  }
  if (!guards64::readable(self)) {
    return;
  }
  const v8utils::TypedArrayContent<double> cursor(info[2]);
  if (cursor.length < cursorSlots) {
    return input64::throwTypeError(isolate, "readBatch", messages64::readerType);
  }
  double * const state = cursor.data;
  if (state[cursorVersion] == beginNow) {
    state[cursorVersion] = static_cast<double>(self->version);
  } else if (!(state[cursorVersion] >= 0)) {
    return info.GetReturnValue().Set(0U);
  } else if (state[cursorVersion] != static_cast<double>(self->version)) {
    return v8utils::throwError(isolate, messages64::iteratorChanged);
  }
  uint64_t start = 0, end = 0;
  bool startAtTop = false, endAtTop = false;
  if (!readPoint(state, cursorStartHigh, cursorStartLow, start, startAtTop) ||
      !readPoint(state, cursorEndHigh, cursorEndLow, end, endAtTop)) {
    return input64::throwTypeError(isolate, "readBatch", messages64::readerType);
  }
  const bool descending = state[cursorDescending] != 0;
  const v8utils::TypedArrayContent<uint64_t> buffer(info[1]);
  size_t count = 0;
  if (!startAtTop && (endAtTop || start < end) && buffer.data != nullptr && buffer.length != 0) {
    count = bitmap64::readRange(self->buckets, start, endAtTop ? UINT64_MAX : end - 1, descending, buffer.data,
      static_cast<size_t>(buffer.length));
  }
  if (count == 0) {
    state[cursorVersion] = -1;
  } else if (descending) {
    writePoint(state, cursorEndHigh, cursorEndLow, buffer.data[count - 1], false);
  } else {
    const uint64_t last = buffer.data[count - 1];
    writePoint(state, cursorStartHigh, cursorStartLow, last + 1, last == UINT64_MAX);
  }
  info.GetReturnValue().Set(static_cast<uint32_t>(count));
}
