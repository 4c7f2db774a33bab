// Bulk input (addMany, removeMany) and bulk output (toArray, toBigUint64Array, clone).
#include <cmath>
#include <memory>
#include <new>

#include "../ArrayRoom.h"
#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  constexpr size_t outputBatch = 4096;
  // What an array of bigints takes per value: the element, a bigint of one digit (24 bytes), and room for the
  // collector to move young bigints while the array is built.
  constexpr uint64_t arrayBytesPerValue = 8 + 24 + 16;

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
  info.GetReturnValue().Set(info.Holder());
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
  info.GetReturnValue().Set(info.Holder());
}

void RoaringBitmap64::toArray(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  RoaringBitmap64 * self = unwrapThis(info);
  const uint64_t size = self->size();
  // Refused before a value is read: the engine ends the process when an array outgrows the heap.
  if (!arrayRoom::canHold(isolate, size, arrayBytesPerValue)) {
    return input64::throwRangeError(isolate, "toArray", messages64::arrayTooLargeForHeap);
  }
  std::unique_ptr<v8::Local<v8::Value>[]> elements(new (std::nothrow) v8::Local<v8::Value>[static_cast<size_t>(size)]);
  if (size != 0 && !elements) {
    return input64::throwError(isolate, "toArray", messages64::outOfMemory);
  }
  uint64_t batch[outputBatch];
  size_t bucket = 0;
  uint64_t offset = 0;
  size_t written = 0;
  for (;;) {
    const size_t n = self->buckets.read(bucket, offset, batch, outputBatch);
    if (n == 0) {
      break;
    }
    for (size_t k = 0; k < n; ++k) {
      elements[written++] = v8::BigInt::NewFromUnsigned(isolate, batch[k]);
    }
  }
  info.GetReturnValue().Set(v8::Array::New(isolate, elements.get(), written));
}

void RoaringBitmap64::toBigUint64Array(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  RoaringBitmap64 * self = unwrapThis(info);
  const uint64_t size = self->size();
  if (size > v8::TypedArray::kMaxLength) {
    return input64::throwRangeError(isolate, "toBigUint64Array", messages64::arrayTooLarge);
  }
  std::unique_ptr<v8::BackingStore> store =
    v8::ArrayBuffer::NewBackingStore(isolate, static_cast<size_t>(size) * sizeof(uint64_t));
  if (!store || (size != 0 && store->Data() == nullptr)) {
    return input64::throwError(isolate, "toBigUint64Array", messages64::outOfMemory);
  }
  size_t bucket = 0;
  uint64_t offset = 0;
  if (size != 0) {
    self->buckets.read(bucket, offset, static_cast<uint64_t *>(store->Data()), static_cast<size_t>(size));
  }
  v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, std::move(store));
  info.GetReturnValue().Set(v8::BigUint64Array::New(buffer, 0, static_cast<size_t>(size)));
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
