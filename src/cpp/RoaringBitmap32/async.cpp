// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::fromArrayStaticAsync(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::fromArrayStaticAsync is not implemented");
}

void RoaringBitmap32::deserializeStaticAsync(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::deserializeStaticAsync is not implemented");
}

void RoaringBitmap32::deserializeParallelStaticAsync(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::deserializeParallelStaticAsync is not implemented");
}

