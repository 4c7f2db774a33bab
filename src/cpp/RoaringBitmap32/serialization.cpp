// Placeholder: these methods are not built yet.
#include "RoaringBitmap32.h"

void RoaringBitmap32::getSerializationSizeInBytes(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::getSerializationSizeInBytes is not implemented");
}

void RoaringBitmap32::serialize(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::serialize is not implemented");
}

void RoaringBitmap32::deserialize(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::deserialize is not implemented");
}

void RoaringBitmap32::deserializeStatic(const FunctionInfo & info) {
  v8utils::throwError(info.GetIsolate(), "RoaringBitmap32::deserializeStatic is not implemented");
}

const char * RoaringBitmap32::doDeserialize(
  const v8utils::TypedArrayContent<unsigned char> &, bool, roaring_bitmap_t & out) {
  out = roaring_bitmap_t{};
  return "RoaringBitmap32::deserialize is not implemented";
}
