// Bulk input (addMany, removeMany), bulk output (toArray, toBigUint64Array, clone) and the batch reader behind
// iteration.
#include <cmath>
#include <vector>

#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  constexpr size_t outputBatch = 4096;

  // Cursor slots of the batch reader: the next bucket, the rank inside it, the version the walk started at.
  constexpr uint32_t cursorBucket = 0;
  constexpr uint32_t cursorOffset = 1;
  constexpr uint32_t cursorVersion = 2;
  constexpr uint32_t cursorSlots = 3;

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

void RoaringBitmap64::toArray(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  RoaringBitmap64 * self = unwrapThis(info);
  const uint64_t size = self->size();
  if (size > static_cast<uint64_t>(UINT32_MAX)) {
    return input64::throwRangeError(isolate, "toArray", messages64::arrayTooLarge);
  }
  std::vector<v8::Local<v8::Value>> elements;
  elements.reserve(static_cast<size_t>(size));
  uint64_t batch[outputBatch];
  size_t bucket = 0;
  uint64_t offset = 0;
  for (;;) {
    const size_t n = self->buckets.read(bucket, offset, batch, outputBatch);
    if (n == 0) {
      break;
    }
    for (size_t k = 0; k < n; ++k) {
      elements.push_back(v8::BigInt::NewFromUnsigned(isolate, batch[k]));
    }
  }
  info.GetReturnValue().Set(v8::Array::New(isolate, elements.data(), elements.size()));
}

void RoaringBitmap64::toBigUint64Array(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  RoaringBitmap64 * self = unwrapThis(info);
  const uint64_t size = self->size();
  if (size > v8compat::maxTypedArrayLength<uint64_t>()) {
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

/**
 * readBatch(bitmap, buffer, cursor): fills the BigUint64Array buffer with the values after the cursor and returns
 * how many; 0 at the end. A cursor whose version slot is negative starts a walk at the current version; a walk whose
 * bitmap has changed since throws. The cursor lives in JavaScript, so every slot is checked before it is used.
 */
void RoaringBitmap64::readBatch(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  RoaringBitmap64 * self = tryUnwrap(addon, info[0]);
  if (self == nullptr || !info[1]->IsBigUint64Array() || !info[2]->IsFloat64Array()) {
    return input64::throwTypeError(isolate, "readBatch", messages64::readerType);
  }
  v8utils::TypedArrayContent<uint64_t> buffer(info[1]);
  v8utils::TypedArrayContent<double> cursor(info[2]);
  if (cursor.length < cursorSlots) {
    return input64::throwTypeError(isolate, "readBatch", messages64::readerType);
  }
  const double startedAt = cursor.data[cursorVersion];
  const double bucketSlot = cursor.data[cursorBucket];
  const double offsetSlot = cursor.data[cursorOffset];
  if (startedAt < 0) {
    cursor.data[cursorVersion] = static_cast<double>(self->version);
    cursor.data[cursorBucket] = 0;
    cursor.data[cursorOffset] = 0;
  } else if (startedAt != static_cast<double>(self->version)) {
    return v8utils::throwError(isolate, messages64::iteratorChanged);
  } else if (!(bucketSlot >= 0 && bucketSlot <= static_cast<double>(self->buckets.list.size())) ||
             !(offsetSlot >= 0 && offsetSlot < 4294967296.0) || std::trunc(bucketSlot) != bucketSlot ||
             std::trunc(offsetSlot) != offsetSlot) {
    return input64::throwTypeError(isolate, "readBatch", messages64::readerType);
  }
  size_t bucket = static_cast<size_t>(cursor.data[cursorBucket]);
  uint64_t offset = static_cast<uint64_t>(cursor.data[cursorOffset]);
  if (bucket < self->buckets.list.size() &&
      offset >= self->buckets.list[bucket].cardinality()) {
    return input64::throwTypeError(isolate, "readBatch", messages64::readerType);
  }
  const size_t n = buffer.length == 0 ? 0 : self->buckets.read(bucket, offset, buffer.data, static_cast<size_t>(buffer.length));
  cursor.data[cursorBucket] = static_cast<double>(bucket);
  cursor.data[cursorOffset] = static_cast<double>(offset);
  info.GetReturnValue().Set(static_cast<double>(n));
}
