// The two byte forms of a bitmap: serialize, deserialize and the size computation. The byte work itself lives in
// core/bitmap_codec.cpp, free of V8, so that pool threads, the fuzz target and the benchmarks share it.
#include <utility>

#include "../core/bitmap_codec.h"
#include "../core/sparse_codec.h"
#include "../messages.h"
#include "RoaringBitmap32.h"

namespace {

  bool portableFlag(const FunctionInfo & info, int index) { return info.Length() > index && info[index]->IsTrue(); }

  /** The layout of the record's content in a byte form, from the compact form when it holds the set. */
  bitmap32::SerializedLayout layoutOfRecord(const RoaringBitmap32 & record, bool portable) {
    const bitmap32::SparseValues * compact = record.compact();
    return compact != nullptr ? bitmap32::sparse::layoutOf(*compact, portable)
                              : bitmap32::layoutOf(*record.bitmap(), portable);
  }

  void writeRecord(const RoaringBitmap32 & record, const bitmap32::SerializedLayout & layout, unsigned char * out) {
    const bitmap32::SparseValues * compact = record.compact();
    if (compact != nullptr) {
      bitmap32::sparse::writeSerialized(*compact, layout, out);
    } else {
      bitmap32::writeSerialized(*record.bitmap(), layout, out);
    }
  }

  /** Reads the bytes argument of deserialize; false (after throwing) when it is not a byte array. */
  bool readBytesArgument(const FunctionInfo & info, v8utils::TypedArrayContent<unsigned char> & content) {
    if (info.Length() < 1 || !(info[0]->IsUint8Array() || info[0]->IsInt8Array() || info[0]->IsUint8ClampedArray())) {
      v8utils::throwTypeError(
        info.GetIsolate(), messages::deserializeExpectsBytes);
      return false;
    }
    content.setView(info[0].As<v8::ArrayBufferView>());
    return true;
  }

}  // namespace

void RoaringBitmap32::getSerializationSizeInBytes(const FunctionInfo & info) {
  const RoaringBitmap32 * self = unwrapThis(info);
  const bitmap32::SerializedLayout layout = layoutOfRecord(*self, portableFlag(info, 0));
  info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), static_cast<double>(layout.bytes)));
}

void RoaringBitmap32::serialize(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  const RoaringBitmap32 * self = unwrapThis(info);
  const bitmap32::SerializedLayout layout = layoutOfRecord(*self, portableFlag(info, 0));

  // Buffer.allocUnsafe comes from the type cache and may have been replaced: whatever it returns is checked before
  // a byte is written, and so is the bitmap, which a replacement may have changed meanwhile. Every change of the set
  // moves the version counter, so the layout is measured again (a walk over the containers) only when it moved.
  const uint64_t version = self->contentVersion();
  v8::Local<v8::Value> buffer = self->addon->jsTypes.bufferAllocUnsafe(isolate, layout.bytes);
  v8utils::TypedArrayContent<unsigned char> bytes;
  if (!bytes.set(buffer) || bytes.length < layout.bytes ||
      (self->contentVersion() != version && !bitmap32::sameLayout(layout, layoutOfRecord(*self, layout.portable)))) {
    return v8utils::throwError(isolate, messages::serializeAllocationFailed);
  }
  writeRecord(*self, layout, bytes.data);
  info.GetReturnValue().Set(buffer);
}

const char * RoaringBitmap32::doDeserialize(
  const v8utils::TypedArrayContent<unsigned char> & content, bool portable, bitmap32::engine::Bitmap & out) {
  return bitmap32::decodeBitmap(content.data, static_cast<size_t>(content.length), portable, out);
}

namespace {

  /**
   * Decodes the bytes of the first argument in the form the second selects, into the compact form when the image
   * qualifies and into decoded otherwise; false after throwing.
   */
  bool decodeArguments(const FunctionInfo & info, bitmap32::SparseValues & compact, bitmap32::engine::Bitmap & decoded) {
    v8utils::TypedArrayContent<unsigned char> content;
    if (!readBytesArgument(info, content)) {
      return false;
    }
    if (bitmap32::sparse::decode(content.data, static_cast<size_t>(content.length), portableFlag(info, 1), compact)) {
      return true;
    }
    const char * error = RoaringBitmap32::doDeserialize(content, portableFlag(info, 1), decoded);
    if (error != nullptr) {
      v8utils::throwError(info.GetIsolate(), error);
      return false;
    }
    return true;
  }

}  // namespace

void RoaringBitmap32::deserialize(const FunctionInfo & info) {
  bitmap32::SparseValues compact;
  bitmap32::engine::Bitmap decoded;
  if (!decodeArguments(info, compact, decoded)) {
    return;
  }
  RoaringBitmap32 * self = unwrapThis(info);
  if (compact.active()) {
    self->replaceContent(std::move(compact));
  } else {
    self->replaceContent(std::move(decoded));
  }
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap32::deserializeStatic(const FunctionInfo & info) {
  AddonData * addon = AddonData::from(info);
  bitmap32::SparseValues compact;
  bitmap32::engine::Bitmap decoded;
  if (!decodeArguments(info, compact, decoded)) {
    return;
  }
  v8::Local<v8::Object> instance;
  if (!newInstance(addon).ToLocal(&instance)) {
    return;
  }
  if (compact.active()) {
    RoaringBitmap32::unwrap(instance)->replaceContent(std::move(compact));
  } else {
    RoaringBitmap32::unwrap(instance)->replaceContent(std::move(decoded));
  }
  info.GetReturnValue().Set(instance);
}

// Byte forms in buffers the caller owns, for files and streams of many images. Newer members: wrong arguments are
// a TypeError or RangeError naming the method.

namespace {

  bool isBytes(v8::Local<v8::Value> value) {
    return value->IsUint8Array() || value->IsInt8Array() || value->IsUint8ClampedArray();
  }

}  // namespace

void RoaringBitmap32::serializeInto(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (!isBytes(info[0])) {
    return v8utils::throwTypeError(isolate, messages::serializeIntoNotBytes);
  }
  const RoaringBitmap32 * self = unwrapThis(info);
  const bitmap32::SerializedLayout layout = layoutOfRecord(*self, portableFlag(info, 1));
  // Nothing between here and the write runs JavaScript, so the target's length and address as read now hold for
  // the write: a resizable buffer cannot shrink meanwhile, and the bitmap's storage is never memory a JavaScript
  // view can reach (every byte form is copied in and out), so target and bitmap cannot overlap.
  v8utils::TypedArrayContent<unsigned char> target;
  target.setView(info[0].As<v8::ArrayBufferView>());
  if (layout.bytes > target.length || (layout.bytes != 0 && target.data == nullptr)) {
    return v8utils::throwRangeError(isolate, messages::serializeIntoTooSmall);
  }
  writeRecord(*self, layout, target.data);
  info.GetReturnValue().Set(v8::Number::New(isolate, static_cast<double>(layout.bytes)));
}

void RoaringBitmap32::serializedSizeOfStatic(const FunctionInfo & info) {
  if (!isBytes(info[0])) {
    return v8utils::throwTypeError(info.GetIsolate(), messages::serializedSizeOfNotBytes);
  }
  v8utils::TypedArrayContent<unsigned char> bytes;
  bytes.setView(info[0].As<v8::ArrayBufferView>());
  const uint64_t size =
    bitmap32::serializedSizeOf(bytes.data, static_cast<size_t>(bytes.length), portableFlag(info, 1));
  info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), static_cast<double>(size)));
}
