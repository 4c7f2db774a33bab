// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::has(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::has is not implemented");
}

void RoaringBitmap32::add(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::add is not implemented");
}

void RoaringBitmap32::tryAdd(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::tryAdd is not implemented");
}

void RoaringBitmap32::remove(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::remove is not implemented");
}

void RoaringBitmap32::removeChecked(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::removeChecked is not implemented");
}

void RoaringBitmap32::clear(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::clear is not implemented");
}

