// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::runOptimize(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::runOptimize is not implemented");
}

void RoaringBitmap32::removeRunCompression(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::removeRunCompression is not implemented");
}

void RoaringBitmap32::shrinkToFit(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::shrinkToFit is not implemented");
}

