// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::isSubset(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::isSubset is not implemented");
}

void RoaringBitmap32::isStrictSubset(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::isStrictSubset is not implemented");
}

void RoaringBitmap32::isEqual(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::isEqual is not implemented");
}

void RoaringBitmap32::intersects(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::intersects is not implemented");
}

void RoaringBitmap32::andCardinality(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::andCardinality is not implemented");
}

void RoaringBitmap32::orCardinality(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::orCardinality is not implemented");
}

void RoaringBitmap32::andNotCardinality(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::andNotCardinality is not implemented");
}

void RoaringBitmap32::xorCardinality(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::xorCardinality is not implemented");
}

void RoaringBitmap32::jaccardIndex(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::jaccardIndex is not implemented");
}

