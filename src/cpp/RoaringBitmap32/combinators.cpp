// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::andStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::andStatic is not implemented");
}

void RoaringBitmap32::orStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::orStatic is not implemented");
}

void RoaringBitmap32::xorStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::xorStatic is not implemented");
}

void RoaringBitmap32::andNotStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::andNotStatic is not implemented");
}

void RoaringBitmap32::orManyStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::orManyStatic is not implemented");
}

void RoaringBitmap32::xorManyStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::xorManyStatic is not implemented");
}

void RoaringBitmap32::swapStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::swapStatic is not implemented");
}

