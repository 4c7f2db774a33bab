// The compact form of very sparse sets in the record: entering it, leaving it for containers, and the results of
// two-operand algebra between two bitmaps in it. The form itself lives in core/sparse_values.h.
#include <utility>

#include "RoaringBitmap32.h"

using Operation = bitmap32::sparse::Operation;

void RoaringBitmap32::leaveCompact() {
  if (!this->sparseChanges.empty()) {
    this->mergeCompact();
  }
  if (!this->sparse.active()) {
    return;
  }
  // The storage holds nothing while the form is active (and no pin: pinning reads the containers first). Without
  // memory for the containers the set is lost, as a change is that finds no memory: never held twice, differently.
  if (!this->sparse.materialise(*this->storage)) {
    this->storage.clear();
  }
  this->pending.discard();
  this->sparse.release();
  this->updateMemoryUsage(UINT64_MAX);
}

void RoaringBitmap32::mergeCompact() {
  // The storage holds no containers while changes are pending, and no pin (entering the form let go of it).
  const bool compact = this->sparseChanges.mergeInto(this->sparse, *this->storage) == bitmap32::SparsePending::Merged::compact;
  if (!compact) {
    // New containers: nothing read of earlier ones holds for them (and the pending values hold none while the
    // form holds the set).
    this->pending.discard();
  }
  this->updateMemoryUsage(compact ? 0 : UINT64_MAX);
}

bool RoaringBitmap32::changeCompactAfterMerge(SingleChange kind, uint32_t value, bool & changed) {
  if (!this->sparseChanges.empty()) {
    this->mergeCompact();
  }
  const bool adding = kind == SingleChange::add || kind == SingleChange::tryAdd;
  if (!this->compactHeld() && !(adding && this->entersCompact())) {
    return false;
  }
  if (this->takeCompact(kind, value, changed)) {
    return true;
  }
  // Empty tables that cannot take a value: memory ran out, and the containers take the change.
  this->leaveCompact();
  return false;
}

void RoaringBitmap32::replaceContent(bitmap32::SparseValues && content) {
  if (this->isFrozen()) {
    return;
  }
  this->letGoOfPin(false);
  this->pending.discard();
  this->sparseChanges.discard();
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
  const bitmap32::SparseValues * a = first.compact();
  const bitmap32::SparseValues * b = second.compact();
  bitmap32::SparseValues values;
  bitmap32::engine::Bitmap containers;
  bool done;
  if (a != nullptr && b != nullptr) {
    done = bitmap32::sparse::combine(op, *a, *b, values, *containers);
  } else if (a != nullptr && (op == Operation::intersection || op == Operation::difference)) {
    // A compact set and containers: its values looked up one by one (the result is a part of it).
    done = bitmap32::sparse::filter(*a, *second.bitmap(), op == Operation::intersection, values, *containers);
  } else if (b != nullptr && op == Operation::intersection) {
    done = bitmap32::sparse::filter(*b, *first.bitmap(), true, values, *containers);
  } else {
    return false;
  }
  if (!done) {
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
