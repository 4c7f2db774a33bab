// Bulk input and in-place set algebra. Typed arrays are read in place; everything else that stands for many values
// goes through Uint32Array.from once and is then handed to the library in one call.
#include "bulk.h"

#include <cstring>

namespace {

  const char * const manyValuesExpected = "Uint32Array, RoaringBitmap32 or Iterable<number> expected";
  const char * const copyFromExpected =
    "RoaringBitmap32::copyFrom expects a RoaringBitmap32, an Uint32Array or an Iterable";
  const char * const copyFailed = "RoaringBitmap32 - Failed to copy bitmap";

  using Uint32Content = v8utils::TypedArrayContent<uint32_t>;

  inline bool isUint32OrInt32Array(v8::Local<v8::Value> value) {
    return value->IsUint32Array() || value->IsInt32Array();
  }

  inline void addContent(roaring_bitmap_t & bitmap, const Uint32Content & content) {
    if (content.length != 0) {
      roaring_bitmap_add_many(&bitmap, static_cast<size_t>(content.length), content.data);
    }
  }

  inline void removeContent(roaring_bitmap_t & bitmap, const Uint32Content & content) {
    if (content.length != 0) {
      roaring_bitmap_remove_many(&bitmap, static_cast<size_t>(content.length), content.data);
    }
  }

  /** Releases all storage, leaving the bitmap storage-less (so that ra_copy may build into it). */
  inline void releaseStorage(RoaringBitmap32 & self) {
    ra_clear(&self.roaring.high_low_container);
    std::memset(&self.roaring, 0, sizeof(self.roaring));
  }

  /** Deep copy of source into a storage-less target; on failure the target stays empty and an Error is thrown. */
  void copyInto(v8::Isolate * isolate, RoaringBitmap32 & target, const RoaringBitmap32 & source) {
    if (!ra_copy(&source.roaring.high_low_container, &target.roaring.high_low_container,
          roaring_bitmap_get_copy_on_write(&source.roaring))) {
      // The library frees what it built before reporting failure.
      std::memset(&target.roaring, 0, sizeof(target.roaring));
      v8utils::throwError(isolate, copyFailed);
    }
  }

  /** Records a bulk change: iterators are invalidated and the engine learns the new native footprint. */
  inline void bulkChanged(RoaringBitmap32 & self, uint64_t work = UINT64_MAX) {
    self.invalidate();
    self.updateMemoryUsage(work);
  }

  /**
   * Runs the many-values conversion into target. An exception raised by the conversion is dropped when the
   * conversion refused the value (the caller throws its own error then) and re-thrown when it accepted it.
   */
  bool addManyFromOrDrop(
    v8::Isolate * isolate, RoaringBitmap32 & target, v8::Local<v8::Value> value, uint64_t * work = nullptr) {
    v8::TryCatch tryCatch(isolate);
    const bool accepted = RoaringBitmap32_addManyFrom(isolate, target, value, work);
    if (tryCatch.HasCaught() && (accepted || tryCatch.HasTerminated())) {
      tryCatch.ReThrow();
    }
    return accepted;
  }

}  // namespace

bool RoaringBitmap32_addManyFrom(
  v8::Isolate * isolate, RoaringBitmap32 & target, v8::Local<v8::Value> value, uint64_t * work) {
  uint64_t ignored;
  uint64_t & done = work != nullptr ? *work : ignored;
  done = 0;
  if (value->IsNullOrUndefined()) {
    return true;
  }
  if (!value->IsObject()) {
    return false;
  }
  if (isUint32OrInt32Array(value)) {
    const Uint32Content content(value);
    addContent(target.roaring, content);
    done = content.length;
    target.invalidate();
    return true;
  }
  const RoaringBitmap32 * source = RoaringBitmap32::tryUnwrap(target.addon, value);
  if (source != nullptr) {
    if (source == &target) {
      return true;
    }
    if (target.isStorageLess()) {
      copyInto(isolate, target, *source);
    } else {
      roaring_bitmap_or_inplace(&target.roaring, &source->roaring);
    }
    done = UINT64_MAX;
    target.invalidate();
    return true;
  }
  v8::Local<v8::Value> converted;
  if (!target.addon->jsTypes.uint32ArrayFrom(isolate, value).ToLocal(&converted)) {
    return false;
  }
  // Whatever came back is read only within its own bounds; a result that is not a typed array adds nothing.
  const Uint32Content content(converted);
  addContent(target.roaring, content);
  done = content.length;
  target.invalidate();
  return true;
}

void RoaringBitmap32::addMany(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwTypeError(isolate, manyValuesExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  self->invalidate();
  uint64_t work;
  const bool accepted = addManyFromOrDrop(isolate, *self, info[0], &work);
  self->updateMemoryUsage(work);
  if (!accepted) {
    return v8utils::throwTypeError(isolate, manyValuesExpected);
  }
  info.GetReturnValue().Set(info.Holder());
}

void RoaringBitmap32::removeMany(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwTypeError(isolate, manyValuesExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Value> value = info[0];

  if (isUint32OrInt32Array(value)) {
    const Uint32Content content(value);
    removeContent(self->roaring, content);
    bulkChanged(*self, content.length);
    return info.GetReturnValue().Set(info.Holder());
  }

  const RoaringBitmap32 * source = tryUnwrap(self->addon, value);
  if (source != nullptr) {
    if (source == self) {
      // The library needs two distinct operands; A minus A is empty.
      releaseStorage(*self);
    } else {
      roaring_bitmap_andnot_inplace(&self->roaring, &source->roaring);
    }
    bulkChanged(*self);
    return info.GetReturnValue().Set(info.Holder());
  }

  // The collection is read once (user code behind it runs once): either its values are removed or, when
  // Uint32Array.from refuses it, nothing is and an error is thrown: the conversion's own for undefined and null, the
  // usual TypeError for anything else.
  {
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> converted;
    if (self->addon->jsTypes.uint32ArrayFrom(isolate, value).ToLocal(&converted)) {
      const Uint32Content content(converted);
      removeContent(self->roaring, content);
      bulkChanged(*self, content.length);
      return info.GetReturnValue().Set(info.Holder());
    }
    if (!tryCatch.HasTerminated() && value->IsNullOrUndefined()) {
      bulkChanged(*self);  // the counter moves for these, as after a removal of nothing
    }
    if (tryCatch.HasTerminated() || value->IsNullOrUndefined()) {
      tryCatch.ReThrow();
      return;
    }
  }
  v8utils::throwTypeError(isolate, manyValuesExpected);
}

void RoaringBitmap32::andInPlace(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwTypeError(isolate, manyValuesExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Value> value = info[0];

  const RoaringBitmap32 * source = tryUnwrap(self->addon, value);
  if (source != nullptr) {
    if (source != self) {  // A and A is A
      roaring_bitmap_and_inplace(&self->roaring, &source->roaring);
    }
    bulkChanged(*self);
    return info.GetReturnValue().Set(info.Holder());
  }

  RoaringBitmap32 temporary(self->addon);
  if (!addManyFromOrDrop(isolate, temporary, value)) {
    return v8utils::throwTypeError(isolate, manyValuesExpected);
  }
  roaring_bitmap_and_inplace(&self->roaring, &temporary.roaring);
  bulkChanged(*self);
  info.GetReturnValue().Set(info.Holder());
}

void RoaringBitmap32::xorInPlace(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwTypeError(isolate, manyValuesExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Value> value = info[0];

  const RoaringBitmap32 * source = tryUnwrap(self->addon, value);
  if (source != nullptr) {
    if (source == self) {
      // The library needs two distinct operands; A xor A is empty.
      releaseStorage(*self);
    } else {
      roaring_bitmap_xor_inplace(&self->roaring, &source->roaring);
    }
    bulkChanged(*self);
    return info.GetReturnValue().Set(info.Holder());
  }

  // A refused value leaves the temporary empty, so the content stays; an exception of Uint32Array.from stays pending.
  RoaringBitmap32 temporary(self->addon);
  RoaringBitmap32_addManyFrom(isolate, temporary, value);
  roaring_bitmap_xor_inplace(&self->roaring, &temporary.roaring);
  bulkChanged(*self);
  info.GetReturnValue().Set(info.Holder());
}

void RoaringBitmap32::copyFrom(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwError(isolate, copyFromExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Value> value = info[0];

  if (value->IsNullOrUndefined()) {
    if (!self->isStorageLess()) {
      releaseStorage(*self);
    }
    bulkChanged(*self);
    return;
  }
  if (!value->IsObject()) {
    return v8utils::throwError(isolate, copyFromExpected);
  }
  if (isUint32OrInt32Array(value)) {
    if (!self->isStorageLess()) {
      releaseStorage(*self);
    }
    addContent(self->roaring, Uint32Content(value));
    bulkChanged(*self);
    return;
  }

  const RoaringBitmap32 * source = tryUnwrap(self->addon, value);
  if (source != nullptr) {
    if (source != self) {
      if (!self->isStorageLess()) {
        releaseStorage(*self);
      }
      copyInto(isolate, *self, *source);
      if (source->measuredVersion == source->version && !self->isStorageLess()) {
        // A copy holds what its source holds, and the source has not changed since it was measured: no need to
        // walk the containers again (on a bitmap of many small containers the walk costs a tenth of the copy).
        self->invalidate();
        self->reportMemoryUsage(source->reportedMemory);
        return;
      }
    }
    bulkChanged(*self);
    return;
  }

  v8::Local<v8::Value> converted;
  bool convertedOk;
  {
    v8::TryCatch tryCatch(isolate);
    convertedOk = self->addon->jsTypes.uint32ArrayFrom(isolate, value).ToLocal(&converted);
    if (!convertedOk && tryCatch.HasTerminated()) {
      tryCatch.ReThrow();
      return;
    }
  }
  if (!convertedOk) {
    // The old content stays: the receiver is cleared only after a successful conversion.
    return v8utils::throwError(isolate, copyFromExpected);
  }
  releaseStorage(*self);
  addContent(self->roaring, Uint32Content(converted));
  bulkChanged(*self);
}
