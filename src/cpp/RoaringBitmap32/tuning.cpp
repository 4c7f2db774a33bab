// Storage tuning: the values stay, the containers may be replaced, so open iterators must notice.
#include "RoaringBitmap32.h"

void RoaringBitmap32::runOptimize(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  // The answer says whether run containers exist afterwards, not whether any container changed.
  bool hasRuns = false;
  self->changeContent(
    UINT64_MAX, [&hasRuns](roaring_bitmap_t * bitmap) { hasRuns = roaring_bitmap_run_optimize(bitmap); });
  info.GetReturnValue().Set(hasRuns);
}

void RoaringBitmap32::removeRunCompression(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  const bool converted = self->changeContentIf(UINT64_MAX, [](roaring_bitmap_t * bitmap) {
    return bitmap32::engine::removeRunCompression(*bitmap);
  });
  info.GetReturnValue().Set(converted);
}

void RoaringBitmap32::shrinkToFit(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  size_t saved = 0;
  self->changeContent(
    UINT64_MAX, [&saved](roaring_bitmap_t * bitmap) { saved = roaring_bitmap_shrink_to_fit(bitmap); });
  info.GetReturnValue().Set(static_cast<double>(saved));
}
