// Single-value operations. An argument counts only when it is a number primitive holding an integer from 0 to
// 4294967295; nothing is coerced.
#include <cstring>

#include "RoaringBitmap32.h"

#include "../core/engine/lookup.h"

namespace {

  /** Reads the first argument as a 32-bit value; false when it is missing or not one. */
  inline bool firstUint32(const FunctionInfo & info, uint32_t & value) {
    v8::Local<v8::Value> arg = info[0];  // undefined when missing
    if (!arg->IsUint32()) {
      return false;
    }
    value = arg.As<v8::Uint32>()->Value();
    return true;
  }

}  // namespace

void RoaringBitmap32::has(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return info.GetReturnValue().Set(false);
  }
  const RoaringBitmap32 * self = unwrapThis(info);
  info.GetReturnValue().Set(bitmap32::engine::contains(self->roaring, value));
}

void RoaringBitmap32::add(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return v8utils::throwTypeError(info.GetIsolate(), "RoaringBitmap32::add - 32 bit unsigned integer expected");
  }
  RoaringBitmap32 * self = unwrapThis(info);
  roaring_bitmap_add(&self->roaring, value);
  self->invalidate();
  info.GetReturnValue().Set(info.Holder());
}

void RoaringBitmap32::tryAdd(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return info.GetReturnValue().Set(false);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  const bool added = roaring_bitmap_add_checked(&self->roaring, value);
  if (added) {
    self->invalidate();
  }
  info.GetReturnValue().Set(added);
}

void RoaringBitmap32::remove(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return;
  }
  RoaringBitmap32 * self = unwrapThis(info);
  roaring_bitmap_remove(&self->roaring, value);
  self->invalidate();
}

void RoaringBitmap32::removeChecked(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return info.GetReturnValue().Set(false);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  const bool removed = roaring_bitmap_remove_checked(&self->roaring, value);
  if (removed) {
    self->invalidate();
  }
  info.GetReturnValue().Set(removed);
}

void RoaringBitmap32::clear(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  if (self->roaring.high_low_container.size == 0) {
    return info.GetReturnValue().Set(false);
  }
  ra_clear(&self->roaring.high_low_container);
  std::memset(&self->roaring, 0, sizeof(self->roaring));
  self->invalidate();
  self->updateMemoryUsage();
  info.GetReturnValue().Set(true);
}
