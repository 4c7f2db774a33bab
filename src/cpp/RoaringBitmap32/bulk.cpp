// Bulk input and in-place set algebra. Typed arrays are read in place; everything else that stands for many values
// goes through Uint32Array.from once and is then added or removed in one call (values in no particular order are
// built into whole containers first, see core/engine/bulk_values.h).
#include "bulk.h"

#include "../messages.h"

namespace {

  using Uint32Content = v8utils::TypedArrayContent<uint32_t>;

  inline bool isUint32OrInt32Array(v8::Local<v8::Value> value) {
    return value->IsUint32Array() || value->IsInt32Array();
  }

  /** Adds the values of content to target as one change; returns how many values were handed over. */
  inline uint64_t addContent(RoaringBitmap32 & target, const Uint32Content & content) {
    // Values spread thin into an empty bitmap are kept in the compact form.
    if (target.isStorageLess() && target.assignCompact(content.data, static_cast<size_t>(content.length))) {
      return content.length;
    }
    target.changeContent(content.length, [&content](roaring_bitmap_t * bitmap) {
      if (content.length != 0) {
        bitmap32::engine::addValues(*bitmap, content.data, static_cast<size_t>(content.length));
      }
    });
    return content.length;
  }

  inline void removeContent(RoaringBitmap32 & target, const Uint32Content & content) {
    target.changeContent(content.length, [&content](roaring_bitmap_t * bitmap) {
      if (content.length != 0) {
        bitmap32::engine::removeValues(*bitmap, content.data, static_cast<size_t>(content.length));
      }
    });
  }

  /** Replaces the content of target with the values of content, as one change. */
  inline void replaceWithContent(RoaringBitmap32 & target, const Uint32Content & content) {
    if (target.assignCompact(content.data, static_cast<size_t>(content.length))) {
      return;
    }
    target.changeContent(UINT64_MAX, [&content](roaring_bitmap_t * bitmap) {
      roaring_bitmap_clear(bitmap);
      if (content.length != 0) {
        bitmap32::engine::addValues(*bitmap, content.data, static_cast<size_t>(content.length));
      }
    });
  }

  /** Deep copy of source into target; on failure the target is empty and an Error is thrown. */
  void copyInto(v8::Isolate * isolate, RoaringBitmap32 & target, const RoaringBitmap32 & source) {
    if (!target.copyContent(source)) {
      v8utils::throwError(isolate, messages::copyFailed);
    }
  }

  /**
   * Runs the many-values conversion into target. An exception raised by the conversion is re-thrown when the
   * conversion accepted the value, and otherwise handed back in `dropped`: the caller throws its own error then,
   * with that exception as its cause.
   */
  bool addManyFromOrDrop(
    v8::Isolate * isolate, RoaringBitmap32 & target, v8::Local<v8::Value> value, v8::Local<v8::Value> & dropped) {
    v8::TryCatch tryCatch(isolate);
    const bool accepted = RoaringBitmap32_addManyFrom(isolate, target, value);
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

bool RoaringBitmap32_addManyFrom(v8::Isolate * isolate, RoaringBitmap32 & target, v8::Local<v8::Value> value) {
  if (value->IsNullOrUndefined()) {
    return true;
  }
  if (!value->IsObject()) {
    return false;
  }
  if (isUint32OrInt32Array(value)) {
    addContent(target, Uint32Content(value));
    return true;
  }
  const RoaringBitmap32 * source = RoaringBitmap32::tryUnwrap(target.addon, value);
  if (source != nullptr) {
    if (source == &target) {
      return true;
    }
    if (target.isStorageLess()) {
      copyInto(isolate, target, *source);
    } else if (!target.combineCompact(bitmap32::sparse::Operation::union_, target, *source)) {
      target.changeContent(
        UINT64_MAX, [source](roaring_bitmap_t * bitmap) { roaring_bitmap_or_inplace(bitmap, source->bitmap()); });
    }
    return true;
  }
  v8::Local<v8::Value> converted;
  if (!target.addon->jsTypes.uint32ArrayFrom(isolate, value).ToLocal(&converted)) {
    return false;
  }
  // Whatever came back is read only within its own bounds; a result that is not a typed array adds nothing.
  addContent(target, Uint32Content(converted));
  return true;
}

void RoaringBitmap32::addMany(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwTypeError(isolate, messages::manyValuesExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  self->changeAnnounced();
  v8::Local<v8::Value> dropped;
  if (!addManyFromOrDrop(isolate, *self, info[0], dropped)) {
    return throwReplacing(isolate, messages::manyValuesExpected, dropped);
  }
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap32::removeMany(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwTypeError(isolate, messages::manyValuesExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Value> value = info[0];

  if (isUint32OrInt32Array(value)) {
    removeContent(*self, Uint32Content(value));
    return info.GetReturnValue().Set(info.This());
  }

  const RoaringBitmap32 * source = tryUnwrap(self->addon, value);
  if (source != nullptr) {
    if (source == self) {
      // The library needs two distinct operands; A minus A is empty.
      self->clearContent();
    } else if (!self->combineCompact(bitmap32::sparse::Operation::difference, *self, *source)) {
      self->changeContent(
        UINT64_MAX, [source](roaring_bitmap_t * bitmap) { roaring_bitmap_andnot_inplace(bitmap, source->bitmap()); });
    }
    return info.GetReturnValue().Set(info.This());
  }

  // The collection is read once (user code behind it runs once): either its values are removed or, when
  // Uint32Array.from refuses it, nothing is and an error is thrown: the conversion's own for undefined and null, the
  // usual TypeError for anything else (with the conversion's error as its cause).
  v8::Local<v8::Value> dropped;
  {
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> converted;
    if (self->addon->jsTypes.uint32ArrayFrom(isolate, value).ToLocal(&converted)) {
      removeContent(*self, Uint32Content(converted));
      return info.GetReturnValue().Set(info.This());
    }
    if (!tryCatch.HasTerminated() && value->IsNullOrUndefined()) {
      self->changeAnnounced();  // the counter moves for these, as after a removal of nothing
    }
    if (tryCatch.HasTerminated() || value->IsNullOrUndefined()) {
      tryCatch.ReThrow();
      return;
    }
    dropped = tryCatch.Exception();
  }
  throwReplacing(isolate, messages::manyValuesExpected, dropped);
}

void RoaringBitmap32::andInPlace(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwTypeError(isolate, messages::manyValuesExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Value> value = info[0];

  const RoaringBitmap32 * source = tryUnwrap(self->addon, value);
  if (source != nullptr && source != self && self->combineCompact(bitmap32::sparse::Operation::intersection, *self, *source)) {
    return info.GetReturnValue().Set(info.This());
  }
  if (source != nullptr) {
    self->changeContent(UINT64_MAX, [source, self](roaring_bitmap_t * bitmap) {
      if (source != self) {  // A and A is A
        roaring_bitmap_and_inplace(bitmap, source->bitmap());
      }
    });
    return info.GetReturnValue().Set(info.This());
  }

  RoaringBitmap32 temporary(self->addon);
  v8::Local<v8::Value> dropped;
  if (!addManyFromOrDrop(isolate, temporary, value, dropped)) {
    return throwReplacing(isolate, messages::manyValuesExpected, dropped);
  }
  self->changeContent(
    UINT64_MAX, [&temporary](roaring_bitmap_t * bitmap) { roaring_bitmap_and_inplace(bitmap, temporary.bitmap()); });
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap32::xorInPlace(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwTypeError(isolate, messages::manyValuesExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Value> value = info[0];

  const RoaringBitmap32 * source = tryUnwrap(self->addon, value);
  if (source != nullptr) {
    if (source == self) {
      // The library needs two distinct operands; A xor A is empty.
      self->clearContent();
    } else if (!self->combineCompact(bitmap32::sparse::Operation::symmetricDifference, *self, *source)) {
      self->changeContent(
        UINT64_MAX, [source](roaring_bitmap_t * bitmap) { roaring_bitmap_xor_inplace(bitmap, source->bitmap()); });
    }
    return info.GetReturnValue().Set(info.This());
  }

  // A refused value leaves the temporary empty, so the content stays; an exception of Uint32Array.from stays pending.
  RoaringBitmap32 temporary(self->addon);
  RoaringBitmap32_addManyFrom(isolate, temporary, value);
  self->changeContent(
    UINT64_MAX, [&temporary](roaring_bitmap_t * bitmap) { roaring_bitmap_xor_inplace(bitmap, temporary.bitmap()); });
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap32::copyFrom(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() == 0) {
    return v8utils::throwError(isolate, messages::copyFromExpected);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  v8::Local<v8::Value> value = info[0];

  if (value->IsNullOrUndefined()) {
    self->clearContent();
    return;
  }
  if (!value->IsObject()) {
    return v8utils::throwError(isolate, messages::copyFromExpected);
  }
  if (isUint32OrInt32Array(value)) {
    replaceWithContent(*self, Uint32Content(value));
    return;
  }

  const RoaringBitmap32 * source = tryUnwrap(self->addon, value);
  if (source != nullptr) {
    if (source != self) {
      copyInto(isolate, *self, *source);
    } else {
      self->changeContent(UINT64_MAX, [](roaring_bitmap_t *) {});
    }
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
    return throwReplacing(isolate, messages::copyFromExpected, conversionError, false);
  }
  replaceWithContent(*self, Uint32Content(converted));
}
