// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::minimum(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::minimum is not implemented");
}

void RoaringBitmap32::maximum(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::maximum is not implemented");
}

void RoaringBitmap32::rank(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::rank is not implemented");
}

void RoaringBitmap32::select(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::select is not implemented");
}

void RoaringBitmap32::toUint32Array(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::toUint32Array is not implemented");
}

void RoaringBitmap32::toArray(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::toArray is not implemented");
}

void RoaringBitmap32::toSet(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::toSet is not implemented");
}

void RoaringBitmap32::clone(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::clone is not implemented");
}

