// Bulk input (addMany, removeMany) and bulk output (toArray, toBigUint64Array, clone).
#include <cmath>
#include <memory>
#include <new>

#include "../ArrayRoom.h"
#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  constexpr size_t outputBatch = 4096;

}  // namespace

void RoaringBitmap64::addMany(const FunctionInfo & info) {
  AddonData * addon = AddonData::from(info);
  RoaringBitmap64 * self = unwrapThis(info);
  const RoaringBitmap64 * other = tryUnwrap(addon, info[0]);
  bool ok;
  if (other != nullptr) {
    ok = self->change([other](bitmap64::Buckets & b) { return bitmap64::orInPlace(b, other->buckets); });
  } else {
    input64::ManyValues values;
    if (!input64::readMany(addon, info[0], "addMany", values)) {
      return;
    }
    ok = self->change([&values](bitmap64::Buckets & b) { return b.addMany(values.data, values.count); }, values.count);
  }
  if (!ok) {
    return input64::throwError(info.GetIsolate(), "addMany", messages64::outOfMemory);
  }
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap64::removeMany(const FunctionInfo & info) {
  AddonData * addon = AddonData::from(info);
  RoaringBitmap64 * self = unwrapThis(info);
  const RoaringBitmap64 * other = tryUnwrap(addon, info[0]);
  if (other != nullptr) {
    self->change([other](bitmap64::Buckets & b) { return bitmap64::andNotInPlace(b, other->buckets); });
  } else {
    input64::ManyValues values;
    if (!input64::readMany(addon, info[0], "removeMany", values)) {
      return;
    }
    self->change([&values](bitmap64::Buckets & b) {
      b.removeMany(values.data, values.count);
      return true;
    }, values.count);
  }
  info.GetReturnValue().Set(info.This());
}

namespace {

  /** The decimal digits of value, as a new string; empty when the engine cannot make it. */
  v8::MaybeLocal<v8::String> decimalString(v8::Isolate * isolate, uint64_t value) {
    uint8_t digits[20];
    size_t at = sizeof(digits);
    do {
      digits[--at] = static_cast<uint8_t>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    return v8::String::NewFromOneByte(isolate, digits + at, v8::NewStringType::kNormal, static_cast<int>(sizeof(digits) - at));
  }

  /**
   * A new array of one element per value, each made by element(isolate, value), ascending; refused before a value
   * is read when the array could not fit in the heap (the engine ends the process when an array outgrows it).
   * bytesPerValue is what one element and its value take there.
   */
  template <typename Element>
  void valuesArray(const FunctionInfo & info, const char * method, uint64_t bytesPerValue, Element element) {
    v8::Isolate * isolate = info.GetIsolate();
    RoaringBitmap64 * self = RoaringBitmap64::unwrapThis(info);
    const uint64_t size = self->size();
    if (!arrayRoom::canHold(isolate, size, bytesPerValue)) {
      return input64::throwRangeError(isolate, method, messages64::arrayTooLargeForHeap);
    }
    std::unique_ptr<v8::Local<v8::Value>[]> elements(new (std::nothrow) v8::Local<v8::Value>[static_cast<size_t>(size)]);
    if (size != 0 && !elements) {
      return input64::throwError(isolate, method, messages64::outOfMemory);
    }
    uint64_t batch[outputBatch];
    size_t bucket = 0;
    uint64_t offset = 0;
    size_t written = 0;
    const arrayRoom::HeapLimitGuard guard(isolate);
    for (size_t n; (n = self->content().read(bucket, offset, batch, outputBatch)) != 0;) {
      for (size_t k = 0; k < n; ++k) {
        if (!element(isolate, batch[k]).ToLocal(&elements[written++])) {
          return;
        }
        if (guard.reached()) {
          return input64::throwRangeError(isolate, method, messages64::arrayTooLargeForHeap);
        }
      }
    }
    info.GetReturnValue().Set(v8::Array::New(isolate, elements.get(), written));
  }

  // The element and a bigint of one digit (24 bytes), with room for the collector to move young ones meanwhile.
  constexpr uint64_t bigintBytes = 8 + 24 + 16;
  // The element and a string of up to 20 digits (16 bytes of header), with the same room.
  constexpr uint64_t decimalBytes = 8 + 40 + 16;

}  // namespace

void RoaringBitmap64::toArray(const FunctionInfo & info) {
  valuesArray(info, "toArray", bigintBytes, [](v8::Isolate * isolate, uint64_t value) {
    return v8::MaybeLocal<v8::Value>(v8::BigInt::NewFromUnsigned(isolate, value));
  });
}

void RoaringBitmap64::toJSON(const FunctionInfo & info) {
  // JSON.stringify cannot write a bigint, so the values go out as decimal strings: BigInt reads them back.
  valuesArray(info, "toJSON", decimalBytes, [](v8::Isolate * isolate, uint64_t value) {
    v8::Local<v8::String> text;
    return decimalString(isolate, value).ToLocal(&text) ? v8::MaybeLocal<v8::Value>(text) : v8::MaybeLocal<v8::Value>();
  });
}

bool RoaringBitmap64::newValuesArray(const char * method, v8::Local<v8::BigUint64Array> & array) {
  const uint64_t size = this->size();
  uint64_t * data = nullptr;
  if (!input64::newBigUint64Array(this->addon->isolate, method, size, array, data)) {
    return false;
  }
  size_t bucket = 0;
  uint64_t offset = 0;
  if (size != 0) {
    this->buckets.read(bucket, offset, data, static_cast<size_t>(size));
  }
  return true;
}

void RoaringBitmap64::toBigUint64Array(const FunctionInfo & info) {
  v8::Local<v8::BigUint64Array> array;
  if (unwrapThis(info)->newValuesArray("toBigUint64Array", array)) {
    info.GetReturnValue().Set(array);
  }
}

void RoaringBitmap64::clone(const FunctionInfo & info) {
  AddonData * addon = AddonData::from(info);
  const RoaringBitmap64 * self = unwrapThis(info);
  v8::Local<v8::Object> object;
  RoaringBitmap64 * record = nullptr;
  if (!newInstance(addon, object, record)) {
    return;
  }
  if (!record->change([self](bitmap64::Buckets & b) { return b.copyFrom(self->buckets); })) {
    return input64::throwError(info.GetIsolate(), "clone", messages64::outOfMemory);
  }
  info.GetReturnValue().Set(object);
}
