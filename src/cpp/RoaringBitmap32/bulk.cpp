// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::copyFrom(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::copyFrom is not implemented");
}

void RoaringBitmap32::addMany(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::addMany is not implemented");
}

void RoaringBitmap32::removeMany(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::removeMany is not implemented");
}

void RoaringBitmap32::andInPlace(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::andInPlace is not implemented");
}

void RoaringBitmap32::xorInPlace(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::xorInPlace is not implemented");
}

