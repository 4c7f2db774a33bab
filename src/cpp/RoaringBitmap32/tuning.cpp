// Storage tuning: the values stay, the containers may be replaced, so open iterators must notice.
#include "RoaringBitmap32.h"

void RoaringBitmap32::runOptimize(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  // The answer says whether run containers exist afterwards, not whether any container changed.
  const bool hasRuns = roaring_bitmap_run_optimize(&self->roaring);
  self->invalidate();
  self->updateMemoryUsage();
  info.GetReturnValue().Set(hasRuns);
}

void RoaringBitmap32::removeRunCompression(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  const bool converted = roaring_bitmap_remove_run_compression(&self->roaring);
  if (converted) {
    self->invalidate();
    self->updateMemoryUsage();
  }
  info.GetReturnValue().Set(converted);
}

void RoaringBitmap32::shrinkToFit(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  const size_t saved = roaring_bitmap_shrink_to_fit(&self->roaring);
  info.GetReturnValue().Set(static_cast<double>(saved));
  self->invalidate();
  self->updateMemoryUsage();
}
