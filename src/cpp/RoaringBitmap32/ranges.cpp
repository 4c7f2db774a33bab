// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::hasRange(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::hasRange is not implemented");
}

void RoaringBitmap32::rangeCardinality(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::rangeCardinality is not implemented");
}

void RoaringBitmap32::flipRange(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::flipRange is not implemented");
}

void RoaringBitmap32::addRange(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::addRange is not implemented");
}

void RoaringBitmap32::removeRange(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::removeRange is not implemented");
}

void RoaringBitmap32::fromRangeStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::fromRangeStatic is not implemented");
}

