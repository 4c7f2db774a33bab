// The two byte forms of a bitmap: serialize, deserialize and the size computation. The decoding itself lives in
// bitmap_decoding.cpp, free of V8, so that pool threads, the fuzz target and the benchmarks share it.
#include <cstring>

#include "../bitmap_decoding.h"
#include "RoaringBitmap32.h"

namespace {

  // The native kind-1 body (count and values) may not be larger than this.
  constexpr uint64_t maxArrayBodyBytes = 0xFFFFFD;

  struct SerializedLayout {
    bool portableOnly;    // the plain portable form was asked for
    bool arrayKind;       // native form, kind 1
    uint64_t cardinality;
    size_t portableBytes;
    size_t totalBytes;
  };

  SerializedLayout layoutOf(const roaring_bitmap_t & bitmap, bool portable) {
    SerializedLayout layout{};
    layout.portableOnly = portable;
    layout.portableBytes = roaring_bitmap_portable_size_in_bytes(&bitmap);
    if (portable) {
      layout.totalBytes = layout.portableBytes;
      return layout;
    }
    layout.cardinality = roaring_bitmap_get_cardinality(&bitmap);
    const uint64_t arrayBody = 4 + 4 * layout.cardinality;
    // A tie goes to the flat array: it is cheaper to write and to read back.
    layout.arrayKind = arrayBody <= maxArrayBodyBytes && static_cast<uint64_t>(layout.portableBytes) >= arrayBody;
    layout.totalBytes = layout.arrayKind ? static_cast<size_t>(1 + arrayBody) : layout.portableBytes + 1;
    return layout;
  }

  bool portableFlag(const FunctionInfo & info, int index) { return info.Length() > index && info[index]->IsTrue(); }

  /** Reads the bytes argument of deserialize; false (after throwing) when it is not a byte array. */
  bool readBytesArgument(const FunctionInfo & info, v8utils::TypedArrayContent<unsigned char> & content) {
    if (info.Length() < 1 || !(info[0]->IsUint8Array() || info[0]->IsInt8Array() || info[0]->IsUint8ClampedArray())) {
      v8utils::throwTypeError(
        info.GetIsolate(), "RoaringBitmap32::deserialize requires an argument of type Uint8Array or Buffer");
      return false;
    }
    content.setView(info[0].As<v8::ArrayBufferView>());
    return true;
  }

}  // namespace

void RoaringBitmap32::getSerializationSizeInBytes(const FunctionInfo & info) {
  const RoaringBitmap32 * self = unwrapThis(info);
  const SerializedLayout layout = layoutOf(self->roaring, portableFlag(info, 0));
  info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), static_cast<double>(layout.totalBytes)));
}

void RoaringBitmap32::serialize(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  const RoaringBitmap32 * self = unwrapThis(info);
  const SerializedLayout layout = layoutOf(self->roaring, portableFlag(info, 0));

  // Buffer.allocUnsafe comes from the type cache and may have been replaced: whatever it returns is checked before
  // a byte is written.
  v8::Local<v8::Value> buffer = self->addon->jsTypes.bufferAllocUnsafe(isolate, layout.totalBytes);
  v8utils::TypedArrayContent<unsigned char> bytes;
  if (!bytes.set(buffer) || bytes.length < layout.totalBytes) {
    return v8utils::throwError(isolate, "RoaringBitmap32::serialize - failed to allocate");
  }
  unsigned char * out = bytes.data;

  if (layout.portableOnly) {
    roaring_bitmap_portable_serialize(&self->roaring, reinterpret_cast<char *>(out));
  } else if (!layout.arrayKind) {
    out[0] = bitmap32::nativeKindPortable;
    roaring_bitmap_portable_serialize(&self->roaring, reinterpret_cast<char *>(out + 1));
  } else {
    const uint32_t count = static_cast<uint32_t>(layout.cardinality);
    out[0] = bitmap32::nativeKindArray;
    out[1] = static_cast<unsigned char>(count);
    out[2] = static_cast<unsigned char>(count >> 8);
    out[3] = static_cast<unsigned char>(count >> 16);
    out[4] = static_cast<unsigned char>(count >> 24);
    // Offset 5 is unaligned; the library writes through plain stores, which every target Node.js runs on allows.
    roaring_bitmap_to_uint32_array(&self->roaring, reinterpret_cast<uint32_t *>(out + 5));
  }
  info.GetReturnValue().Set(buffer);
}

const char * RoaringBitmap32::doDeserialize(
  const v8utils::TypedArrayContent<unsigned char> & content, bool portable, roaring_bitmap_t & out) {
  return bitmap32::decodeBitmap(content.data, static_cast<size_t>(content.length), portable, out);
}

void RoaringBitmap32::deserialize(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  v8utils::TypedArrayContent<unsigned char> content;
  if (!readBytesArgument(info, content)) {
    return;
  }
  roaring_bitmap_t decoded;
  const char * error = doDeserialize(content, portableFlag(info, 1), decoded);
  if (error != nullptr) {
    return v8utils::throwError(isolate, error);
  }
  RoaringBitmap32 * self = unwrapThis(info);
  self->invalidate();
  self->replaceBitmap(decoded);
  info.GetReturnValue().Set(info.Holder());
}

void RoaringBitmap32::deserializeStatic(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  v8utils::TypedArrayContent<unsigned char> content;
  if (!readBytesArgument(info, content)) {
    return;
  }
  roaring_bitmap_t decoded;
  const char * error = doDeserialize(content, portableFlag(info, 1), decoded);
  if (error != nullptr) {
    return v8utils::throwError(isolate, error);
  }
  v8::Local<v8::Object> instance;
  if (!newInstance(addon).ToLocal(&instance)) {
    ra_clear(&decoded.high_low_container);
    return;
  }
  // A fresh instance owns no storage, so nothing is released and its version counter stays as construction left it.
  v8utils::unwrapHolder<RoaringBitmap32>(instance)->replaceBitmap(decoded);
  info.GetReturnValue().Set(instance);
}
