// Queries and conversions: they read the bitmap and never move its version counter.
#include <algorithm>

#include "../ArrayRoom.h"
#include "../messages.h"
#include "RoaringBitmap32.h"

void RoaringBitmap32::minimum(const FunctionInfo & info) {
  const RoaringBitmap32 * self = unwrapThis(info);
  info.GetReturnValue().Set(roaring_bitmap_minimum(self->bitmap()));
}

void RoaringBitmap32::maximum(const FunctionInfo & info) {
  const RoaringBitmap32 * self = unwrapThis(info);
  info.GetReturnValue().Set(roaring_bitmap_maximum(self->bitmap()));
}

void RoaringBitmap32::rank(const FunctionInfo & info) {
  v8::Local<v8::Value> arg = info[0];
  if (!arg->IsUint32()) {
    return info.GetReturnValue().Set(0U);
  }
  const RoaringBitmap32 * self = unwrapThis(info);
  const uint64_t rank = roaring_bitmap_rank(self->bitmap(), arg.As<v8::Uint32>()->Value());
  info.GetReturnValue().Set(static_cast<double>(rank));
}

void RoaringBitmap32::select(const FunctionInfo & info) {
  v8::Local<v8::Value> arg = info[0];
  if (!arg->IsUint32()) {
    return;
  }
  const RoaringBitmap32 * self = unwrapThis(info);
  uint32_t element;
  if (bitmap32::engine::select(*self->bitmap(), arg.As<v8::Uint32>()->Value(), element)) {
    info.GetReturnValue().Set(element);
  }
}

v8::MaybeLocal<v8::Object> RoaringBitmap32::newValuesArray(AddonData * addon, RoaringBitmap32 & self) {
  v8::Isolate * isolate = addon->isolate;
  // The count is kept until the content changes; counting again walks every container, which on many small ones
  // costs more than writing the values.
  const uint64_t size = self.size();
  v8utils::TypedArrayContent<uint32_t> content;
  v8::Local<v8::Object> array;
  if (!addon->jsTypes.newUint32ArrayToFill(isolate, static_cast<uint32_t>(size), content).ToLocal(&array)) {
    return {};
  }
  if (size == 0) {
    return array;
  }
  // The cached constructor can be replaced through _initTypes, and a replacement may even change this bitmap:
  // write only into a real Uint32Array with room for every value the bitmap holds now. All 2^32 values do not fit a
  // 32-bit length and end here too.
  if (content.data == nullptr || content.length < size || self.size() != size) {
    v8utils::throwError(isolate, messages::toUint32ArrayFailed);
    return {};
  }
  const bitmap32::SparseValues * compact = self.compact();
  const uint64_t written = compact != nullptr ? compact->read(0, content.data, static_cast<uint32_t>(size))
                                              : bitmap32::engine::writeAllValues(*self.bitmap(), content.data, size);
  // The memory may come unzeroed: no element is left as it was found.
  std::fill(content.data + written, content.data + size, 0U);
  return array;
}

void RoaringBitmap32::toUint32Array(const FunctionInfo & info) {
  v8::Local<v8::Object> array;
  if (newValuesArray(AddonData::from(info), *unwrapThis(info)).ToLocal(&array)) {
    info.GetReturnValue().Set(array);
  }
}

namespace {

  // What growing an array of numbers takes at most per value: the element, the copy made while the store grows, and
  // a heap number for each value above the small-integer range.
  constexpr uint64_t arrayBytesPerValue = 8 + 12 + 16;

}  // namespace

void RoaringBitmap32::toArray(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  // Refused before a value is read: the engine ends the process when an array outgrows the heap.
  const RoaringBitmap32 * self = unwrapThis(info);
  if (self != nullptr && !arrayRoom::canHold(isolate, roaring_bitmap_get_cardinality(self->bitmap()), arrayBytesPerValue)) {
    return v8utils::throwError(isolate, messages::toArrayFailed);
  }
  v8::Local<v8::Value> argv[1] = {info.This()};
  v8::Local<v8::Value> result;
  bool produced;
  {
    v8::TryCatch tryCatch(isolate);
    produced = addon->jsTypes.Array_from.Get(isolate)
                 ->Call(isolate->GetCurrentContext(), addon->jsTypes.Array.Get(isolate), 1, argv)
                 .ToLocal(&result);
    if (!produced && tryCatch.HasTerminated()) {
      tryCatch.ReThrow();
      return;
    }
  }
  if (!produced) {
    return v8utils::throwError(isolate, messages::toArrayFailed);
  }
  info.GetReturnValue().Set(result);
}

void RoaringBitmap32::toSet(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  v8::Local<v8::Object> result;
  if (addon->jsTypes.newSet(isolate, info.This()).ToLocal(&result)) {
    info.GetReturnValue().Set(result);
  }
}

void RoaringBitmap32::clone(const FunctionInfo & info) {
  // The copy is made here rather than by the constructor, which would check its argument again.
  const RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Object> result;
  RoaringBitmap32 * copy = create(self->addon, result);
  if (copy == nullptr) {
    return;
  }
  if (!copy->copyContent(*self)) {
    return v8utils::throwError(info.GetIsolate(), messages::copyFailed);
  }
  info.GetReturnValue().Set(result);
}
