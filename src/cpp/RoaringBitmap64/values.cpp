// Single values. Each method reads its value with input64::valueArgument, which throws for anything but a bigint
// from 0 to 2^64 - 1 or a safe integer number >= 0.
#include "RoaringBitmap64.h"
#include "input.h"

void RoaringBitmap64::has(const FunctionInfo & info) {
  uint64_t value;
  if (!input64::valueArgument(info, 0, "has", value)) {
    return;
  }
  info.GetReturnValue().Set(unwrapThis(info)->buckets.contains(value));
}

void RoaringBitmap64::add(const FunctionInfo & info) {
  uint64_t value;
  if (!input64::valueArgument(info, 0, "add", value)) {
    return;
  }
  RoaringBitmap64 * self = unwrapThis(info);
  bool added = false;
  if (!self->unpinned() || !self->buckets.add(value, added)) {
    return input64::throwError(info.GetIsolate(), "add", messages64::outOfMemory);
  }
  if (added) {
    self->change([](bitmap64::Buckets &) { return true; }, 1);
  }
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap64::tryAdd(const FunctionInfo & info) {
  uint64_t value;
  if (!input64::valueArgument(info, 0, "tryAdd", value)) {
    return;
  }
  RoaringBitmap64 * self = unwrapThis(info);
  bool added = false;
  if (!self->unpinned() || !self->buckets.add(value, added)) {
    return input64::throwError(info.GetIsolate(), "tryAdd", messages64::outOfMemory);
  }
  if (added) {
    self->change([](bitmap64::Buckets &) { return true; }, 1);
  }
  info.GetReturnValue().Set(added);
}

void RoaringBitmap64::removeChecked(const FunctionInfo & info) {
  uint64_t value;
  if (!input64::valueArgument(info, 0, "delete", value)) {
    return;
  }
  RoaringBitmap64 * self = unwrapThis(info);
  bool removed = false;
  self->change([&removed, value](bitmap64::Buckets & b) {
    removed = b.remove(value);
    return true;
  }, 1);
  info.GetReturnValue().Set(removed);
}

void RoaringBitmap64::remove(const FunctionInfo & info) {
  uint64_t value;
  if (!input64::valueArgument(info, 0, "remove", value)) {
    return;
  }
  unwrapThis(info)->change([value](bitmap64::Buckets & b) {
    b.remove(value);
    return true;
  }, 1);
}

void RoaringBitmap64::clear(const FunctionInfo & info) {
  RoaringBitmap64 * self = unwrapThis(info);
  if (self->buckets.empty()) {
    return info.GetReturnValue().Set(false);
  }
  self->change([](bitmap64::Buckets & b) {
    b.clear();
    return true;
  });
  info.GetReturnValue().Set(true);
}
