// Bulk input and in-place set algebra. Typed arrays are read in place; everything else that stands for many values
// goes through Uint32Array.from once and is then added or removed in one call (values in no particular order are
// built into whole containers first, see core/engine/bulk_values.h).
#include "bulk.h"

#include <cstring>

#include "../core/engine/bulk_values.h"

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
      bitmap32::engine::addValues(bitmap, content.data, static_cast<size_t>(content.length));
    }
  }

  inline void removeContent(roaring_bitmap_t & bitmap, const Uint32Content & content) {
    if (content.length != 0) {
      bitmap32::engine::removeValues(bitmap, content.data, static_cast<size_t>(content.length));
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
   * Runs the many-values conversion into target. An exception raised by the conversion is re-thrown when the
   * conversion accepted the value, and otherwise handed back in `dropped`: the caller throws its own error then,
   * with that exception as its cause.
   */
  bool addManyFromOrDrop(v8::Isolate * isolate, RoaringBitmap32 & target, v8::Local<v8::Value> value,
    v8::Local<v8::Value> & dropped, uint64_t * work = nullptr) {
    v8::TryCatch tryCatch(isolate);
    const bool accepted = RoaringBitmap32_addManyFrom(isolate, target, value, work);
    if (tryCatch.HasCaught()) {
      if (accepted || tryCatch.HasTerminated()) {
        tryCatch.ReThrow();
      } else {
        dropped = tryCatch.Exception();
      }
    }
    return accepted;
  }

  /**
   * Throws the method's own error in place of an exception of the conversion (typically one the caller's iterable
   * threw: "cursor closed"), which stays reachable as its `cause`. Error paths only.
   */
  void throwReplacing(v8::Isolate * isolate, const char * message, v8::Local<v8::Value> cause, bool typeError = true) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::String> text;
    if (!v8::String::NewFromUtf8(isolate, message, v8::NewStringType::kNormal).ToLocal(&text)) {
      text = v8::String::Empty(isolate);
    }
    v8::Local<v8::Value> error = typeError ? v8::Exception::TypeError(text) : v8::Exception::Error(text);
    v8::Local<v8::String> causeName;
    if (!cause.IsEmpty() && error->IsObject() && v8utils::internalString(isolate, "cause").ToLocal(&causeName)) {
      // As `new TypeError(message, { cause })` makes it: an own, non-enumerable property.
      error.As<v8::Object>()->DefineOwnProperty(isolate->GetCurrentContext(), causeName, cause, v8::DontEnum)
        .FromMaybe(false);
    }
    isolate->ThrowException(error);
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
  v8::Local<v8::Value> dropped;
  const bool accepted = addManyFromOrDrop(isolate, *self, info[0], dropped, &work);
  self->updateMemoryUsage(work);
  if (!accepted) {
    return throwReplacing(isolate, manyValuesExpected, dropped);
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
  // usual TypeError for anything else (with the conversion's error as its cause).
  v8::Local<v8::Value> dropped;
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
    dropped = tryCatch.Exception();
  }
  throwReplacing(isolate, manyValuesExpected, dropped);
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
  v8::Local<v8::Value> dropped;
  if (!addManyFromOrDrop(isolate, temporary, value, dropped)) {
    return throwReplacing(isolate, manyValuesExpected, dropped);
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
  v8::Local<v8::Value> conversionError;
  bool convertedOk;
  {
    v8::TryCatch tryCatch(isolate);
    convertedOk = self->addon->jsTypes.uint32ArrayFrom(isolate, value).ToLocal(&converted);
    if (!convertedOk && tryCatch.HasTerminated()) {
      tryCatch.ReThrow();
      return;
    }
    if (!convertedOk) {
      conversionError = tryCatch.Exception();
    }
  }
  if (!convertedOk) {
    // The old content stays: the receiver is cleared only after a successful conversion.
    return throwReplacing(isolate, copyFromExpected, conversionError, false);
  }
  releaseStorage(*self);
  addContent(self->roaring, Uint32Content(converted));
  bulkChanged(*self);
}
