// The portable 64-bit byte form: serialize, getSerializationSizeInBytes, and deserialize on the JavaScript thread
// or on the thread pool. Decoding validates the whole image (see core/bitmap64/codec.h).
#include <memory>
#include <new>
#include <utility>

#include "../async/AsyncWorker.h"
#include "../async/HeldView.h"
#include "../core/bitmap64/codec.h"
#include "RoaringBitmap64.h"
#include "input.h"

// Moves a RoaringBitmap64's buckets to and from bytes for JavaScript. The two synchronous decoders
// share decodeInto, which fills local buckets and makes the JavaScript object only once decoding
// has succeeded, so a refused image never yields a half-filled bitmap. The asynchronous path
// checks and captures its arguments on the JavaScript thread, decodes in work() on the pool and
// wraps the buckets in done(). The writers take serializedSize first and compare it with the
// destination's length, because bitmap64::serialize receives a bare pointer. decodeFailure picks
// the message for a failed decode, looking at the bytes for a known foreign format unless memory
// ran out.
const char * RoaringBitmap64::decodeFailure(bitmap64::DecodeResult result, const unsigned char * data, size_t length) {
  if (result == bitmap64::DecodeResult::outOfMemory) {
    return messages64::outOfMemory;
  }
  switch (bitmap64::recognize(data, length)) {
    case bitmap64::Foreign::navigableMap:
      return messages64::navigableMapImage;
    case bitmap64::Foreign::signedPortable:
      return messages64::signedOrderImage;
    case bitmap64::Foreign::javaTagged:
      return messages64::roaring64BitmapImage;
    case bitmap64::Foreign::none:
      break;
  }
  return messages64::invalidImage;
}

namespace {

  // Accepts only views with one-byte elements, so an element count is also a byte count. A Node
  // Buffer passes as a Uint8Array; a bare ArrayBuffer, a DataView or a missing argument does not.
  bool isByteArray(v8::Local<v8::Value> value) {
    return value->IsUint8Array() || value->IsInt8Array() || value->IsUint8ClampedArray();
  }

  /** The decoded form of bytes into a new RoaringBitmap64, as deserialize and deserializeNavigableMap give it. */
  void decodeInto(const FunctionInfo & info, const char * method,
    bitmap64::DecodeResult (*decode)(const unsigned char *, size_t, bitmap64::Buckets &, size_t *), bool explain) {
    v8::Isolate * isolate = info.GetIsolate();
    if (!isByteArray(info[0])) {
      return input64::throwTypeError(isolate, method, messages64::bytesType);
    }
    v8utils::TypedArrayContent<unsigned char> bytes(info[0]);
    const size_t length = static_cast<size_t>(bytes.length);
    bitmap64::Buckets decoded;
    const bitmap64::DecodeResult result = decode(bytes.data, length, decoded, nullptr);
    if (result != bitmap64::DecodeResult::ok) {
      // The navigable-map decoder passes explain as false: decodeFailure could answer that the
      // bytes are a navigable map, which is the very form that caller asked for.
      const char * reason = explain ? RoaringBitmap64::decodeFailure(result, bytes.data, length)
                            : result == bitmap64::DecodeResult::outOfMemory ? messages64::outOfMemory
                                                                            : messages64::invalidNavigableMap;
      return input64::throwError(isolate, method, reason);
    }
    v8::Local<v8::Object> object;
    RoaringBitmap64 * record = nullptr;
    if (!RoaringBitmap64::newInstance(AddonData::from(info), object, record)) {
      return;
    }
    // The decoded buckets are handed over rather than copied; decoded is not used after this.
    record->replace(std::move(decoded));
    info.GetReturnValue().Set(object);
  }

  /** Decodes on a pool thread into buckets of its own; the JavaScript thread wraps them in a new RoaringBitmap64. */
  class DeserializeWorker final : public v8utils::AsyncWorker {
   public:
    // Captured on the JavaScript thread before the worker is queued; work() reads the bytes
    // through it.
    HeldView<unsigned char> bytes;
    // Filled by work() and moved out by done(), so the two threads use it one after the other.
    bitmap64::Buckets decoded;

    explicit DeserializeWorker(AddonData * addon) : v8utils::AsyncWorker(addon) {}
    ~DeserializeWorker() override { this->bytes.reset(); }

   protected:
    // Runs off the JavaScript thread, so it keeps to the captured bytes and the worker's own
    // buckets and leaves all V8 objects to done(). Its messages are fixed texts; unlike decodeInto
    // it does not look for a foreign format.
    void work() override {
      const v8utils::TypedArrayContent<unsigned char> & content = this->bytes.content;
      const bitmap64::DecodeResult result =
        bitmap64::deserialize(content.data, static_cast<size_t>(content.length), this->decoded);
      if (result != bitmap64::DecodeResult::ok) {
        // The base class rejects with an Error of this text.
        this->setError(result == bitmap64::DecodeResult::outOfMemory
                         ? messages64::asyncOutOfMemory
                         : messages64::asyncInvalidImage);
      }
    }

    // Back on the JavaScript thread, where objects may be made. An empty handle tells the caller
    // that no instance could be created.
    v8::Local<v8::Value> done() override {
      v8::Local<v8::Object> object;
      RoaringBitmap64 * record = nullptr;
      if (!RoaringBitmap64::newInstance(this->addon, object, record)) {
        return v8::Local<v8::Value>();
      }
      record->replace(std::move(this->decoded));
      return object;
    }
  };

}  // namespace

void RoaringBitmap64::getSerializationSizeInBytes(const FunctionInfo & info) {
  // JavaScript gets the size as a double, which is exact up to 2^53.
  info.GetReturnValue().Set(static_cast<double>(bitmap64::serializedSize(unwrapThis(info)->buckets)));
}

void RoaringBitmap64::serialize(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  const RoaringBitmap64 * self = unwrapThis(info);
  const size_t size = bitmap64::serializedSize(self->buckets);
  // The buffer's memory is not cleared, so serialize has to write each of the size bytes or old
  // memory would show in the result.
  v8::Local<v8::Value> buffer = addon->jsTypes.bufferAllocUnsafe(isolate, size);
  if (!buffer->IsUint8Array()) {
    return;  // the allocation threw
  }
  v8utils::TypedArrayContent<unsigned char> out(buffer);
  if (out.length < size) {
    return input64::throwError(isolate, "serialize", messages64::outOfMemory);
  }
  bitmap64::serialize(self->buckets, out.data);
  info.GetReturnValue().Set(buffer);
}

void RoaringBitmap64::deserializeStatic(const FunctionInfo & info) {
  decodeInto(info, "deserialize", bitmap64::deserialize, true);
}

void RoaringBitmap64::deserializeNavigableMapStatic(const FunctionInfo & info) {
  decodeInto(info, "deserializeNavigableMap", bitmap64::deserializeNavigableMap, false);
}

// Writes the image at the start of the caller's array and returns its size, so the caller knows
// where the image ends. The length is compared before the first write: an image of 100 bytes and a
// target of 99 gives a RangeError and leaves the target as it was.
void RoaringBitmap64::serializeInto(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (!isByteArray(info[0])) {
    return input64::throwTypeError(isolate, "serializeInto", messages64::bytesType);
  }
  const RoaringBitmap64 * self = unwrapThis(info);
  v8utils::TypedArrayContent<unsigned char> target(info[0]);
  const size_t size = bitmap64::serializedSize(self->buckets);
  if (target.length < size) {
    return input64::throwRangeError(isolate, "serializeInto", messages64::targetTooSmall);
  }
  bitmap64::serialize(self->buckets, target.data);
  info.GetReturnValue().Set(static_cast<double>(size));
}

void RoaringBitmap64::serializedSizeOfStatic(const FunctionInfo & info) {
  if (!isByteArray(info[0])) {
    return input64::throwTypeError(info.GetIsolate(), "serializedSizeOf", messages64::bytesType);
  }
  v8utils::TypedArrayContent<unsigned char> bytes(info[0]);
  info.GetReturnValue().Set(static_cast<double>(bitmap64::imageSizeOf(bytes.data, static_cast<size_t>(bytes.length))));
}

void RoaringBitmap64::deserializeStaticAsync(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  // The unique_ptr owns the worker until run takes it, so each early return below frees the
  // worker, and its destructor releases the captured bytes.
  std::unique_ptr<DeserializeWorker> worker(new (std::nothrow) DeserializeWorker(addon));
  if (!worker) {
    return input64::throwError(isolate, "deserializeAsync", messages64::outOfMemory);
  }
  // The type test comes first, so capture is tried only on a byte array; a failure of either gives
  // the same TypeError.
  if (!isByteArray(info[0]) || !worker->bytes.capture(isolate, info[0])) {
    return input64::throwTypeError(isolate, "deserializeAsync", messages64::bytesType);
  }
  // An explicit undefined counts as no callback; any other second argument, null included, must be
  // accepted by setCallback.
  if (info.Length() >= 2 && !info[1]->IsUndefined() && !worker->setCallback(info[1])) {
    return input64::throwTypeError(isolate, "deserializeAsync", messages64::callbackType);
  }
  v8::Local<v8::Value> result = v8utils::AsyncWorker::run(std::move(worker));
  if (!result.IsEmpty()) {
    info.GetReturnValue().Set(result);
  }
}
