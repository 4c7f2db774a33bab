// Single-value operations. An argument counts only when it is a number primitive holding an integer from 0 to
// 4294967295; nothing is coerced.
#include "../messages.h"
#include "RoaringBitmap32.h"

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
  info.GetReturnValue().Set(unwrapThis(info)->hasValue(value));
}

void RoaringBitmap32::add(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return v8utils::throwTypeError(info.GetIsolate(), messages::addExpectsUint32);
  }
  unwrapThis(info)->addValue(value);
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap32::tryAdd(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return info.GetReturnValue().Set(false);
  }
  info.GetReturnValue().Set(unwrapThis(info)->tryAddValue(value));
}

void RoaringBitmap32::remove(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return;
  }
  unwrapThis(info)->removeValue(value);
}

void RoaringBitmap32::removeChecked(const FunctionInfo & info) {
  uint32_t value;
  if (!firstUint32(info, value)) {
    return info.GetReturnValue().Set(false);
  }
  info.GetReturnValue().Set(unwrapThis(info)->removeValueChecked(value));
}

void RoaringBitmap32::clear(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  if (roaring_bitmap_is_empty(self->bitmap())) {
    return info.GetReturnValue().Set(false);
  }
  self->clearContent();
  info.GetReturnValue().Set(true);
}
