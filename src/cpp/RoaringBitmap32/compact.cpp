// The compact form of very sparse sets in the record: entering it, leaving it for containers, and the results of
// two-operand algebra between two bitmaps in it. The form itself lives in core/sparse_values.h.
#include <utility>

#include "RoaringBitmap32.h"

void RoaringBitmap32::leaveCompact() {
  // The storage holds nothing while the form is active (and no pin: pinning reads the containers first). Without
  // memory for the containers the set is lost, as a change is that finds no memory: never held twice, differently.
  if (!this->sparse.materialise(*this->storage)) {
    this->storage.clear();
  }
  this->sparse.release();
  this->updateMemoryUsage(UINT64_MAX);
}

void RoaringBitmap32::replaceContent(bitmap32::SparseValues && content) {
  if (this->isFrozen()) {
    return;
  }
  this->letGoOfPin(false);
  this->pending.discard();
  this->storage.clear();
  this->sparse = std::move(content);
  ++this->version;
  this->updateMemoryUsage(UINT64_MAX);
}

bool RoaringBitmap32::assignCompact(const void * values, size_t count) {
  if (this->isFrozen()) {
    return false;
  }
  bitmap32::SparseValues built;
  if (!built.assign(values, count)) {
    return false;
  }
  this->replaceContent(std::move(built));
  return true;
}

bool RoaringBitmap32::combineCompact(
  bitmap32::sparse::Operation op, const RoaringBitmap32 & first, const RoaringBitmap32 & second) {
  if (first.compact() == nullptr || second.compact() == nullptr) {
    return false;
  }
  bitmap32::SparseValues values;
  bitmap32::engine::Bitmap containers;
  if (!bitmap32::sparse::combine(op, *first.compact(), *second.compact(), values, *containers)) {
    return false;
  }
  if (values.active()) {
    this->replaceContent(std::move(values));
  } else {
    this->replaceContent(std::move(containers));
  }
  return true;
}

void RoaringBitmap32::compactValues(const FunctionInfo & info) {
  const RoaringBitmap32 * bitmap = tryUnwrap(AddonData::from(info), info[0]);
  const bitmap32::SparseValues * compact = bitmap != nullptr ? bitmap->compact() : nullptr;
  info.GetReturnValue().Set(compact != nullptr ? compact->size() : 0U);
}
