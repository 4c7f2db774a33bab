// Frozen bitmaps: views that read a portable image where it lies, never changed. The bytes are read only once
// JavaScript can no longer write them: a buffer is taken over (detached) when it is safe to take, and copied
// otherwise.
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "../core/bitmap_codec.h"
#include "../messages.h"
#include "guards.h"

namespace {

  /** An image copied into memory of the module's own, aligned for every container kind. */
  class CopiedBytes final : public bitmap32::engine::FrozenBytes {
   public:
    std::unique_ptr<uint64_t[]> words;
    size_t length = 0;

    int64_t heldBytes() const noexcept override { return static_cast<int64_t>(this->length); }
  };

  /** A buffer taken over from JavaScript: its memory outlives the buffer's handles, which are detached. */
  class TakenBuffer final : public bitmap32::engine::FrozenBytes {
   public:
    std::shared_ptr<v8::BackingStore> store;

    int64_t heldBytes() const noexcept override { return static_cast<int64_t>(this->store->ByteLength()); }
  };

  bool isBytes(v8::Local<v8::Value> value) {
    return value->IsUint8Array() || value->IsInt8Array() || value->IsUint8ClampedArray();
  }

}  // namespace

void guards::refuseFrozen(const FunctionInfo & info, v8::FunctionCallback guarded) {
  refuseFrozen(info.GetIsolate(), guarded);
}

void guards::refuseFrozen(v8::Isolate * isolate, v8::FunctionCallback guarded) {
  char message[192];
  std::snprintf(message, sizeof(message), messages::frozenChangeFormat, RoaringBitmap32::memberName(guarded));
  v8utils::throwTypeError(isolate, message);
}

v8::MaybeLocal<v8::Object> RoaringBitmap32::newView(
  AddonData * addon, std::unique_ptr<bitmap32::engine::FrozenImage> image) {
  if (image == nullptr) {
    v8utils::throwError(addon->isolate, messages::viewOutOfMemory);
    return {};
  }
  v8::Local<v8::Object> instance;
  if (!newInstance(addon).ToLocal(&instance)) {
    return {};
  }
  RoaringBitmap32::unwrap(instance)->freeze(std::move(image));
  return instance;
}

bool RoaringBitmap32::freeze(std::unique_ptr<bitmap32::engine::FrozenImage> image) {
  if (image == nullptr || this->isFrozen() || !this->storage.ownsNothing()) {
    return false;
  }
  this->frozen = std::move(image);
  ++this->addon->frozenViews;
  this->content = this->frozen->bitmap();
  ++this->version;
  this->reportMemoryUsage(this->frozen->ownedBytes());
  return true;
}

bool RoaringBitmap32::makeReadable() {
  if (this->isReadable()) {
    return true;
  }
  v8::Isolate * isolate = this->addon->isolate;
  if (this->frozen->isClosed()) {
    v8utils::throwError(isolate, messages::viewFileClosed);
    return false;
  }
  if (!this->frozen->check()) {
    v8utils::throwError(isolate, this->frozen->outOfMemory() ? messages::viewOutOfMemory : messages::portableFailed);
    return false;
  }
  ++this->version;
  this->reportMemoryUsage(this->frozen->ownedBytes());
  return true;
}

void RoaringBitmap32::isFrozen_getter(const FunctionInfo & info) {
  info.GetReturnValue().Set(unwrapThis(info)->isFrozen());
}

// view(bytes, handOver): a frozen bitmap over the portable image at the start of bytes.
void RoaringBitmap32::viewStatic(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  if (!isBytes(info[0])) {
    return v8utils::throwTypeError(isolate, messages::viewNotBytes);
  }
  const bool handOver = info[1]->IsTrue();
  v8::Local<v8::ArrayBufferView> array = info[0].As<v8::ArrayBufferView>();
  v8::Local<v8::ArrayBuffer> buffer = array->Buffer();
  const size_t offset = array->ByteOffset();
  const size_t length = array->ByteLength();
  std::shared_ptr<v8::BackingStore> store = buffer->GetBackingStore();
  const unsigned char * bytes =
    store->Data() == nullptr ? nullptr : static_cast<const unsigned char *>(store->Data()) + offset;

  // The header is walked before anything is taken or copied; a copy is walked again, since shared memory may have
  // changed meanwhile.
  if (length == 0) {
    // No bytes decode to the empty bitmap; its view reads the image of no containers.
    alignas(uint64_t) static const unsigned char noContainers[8] = {0x3a, 0x30, 0, 0, 0, 0, 0, 0};
    size_t opened = 0;
    std::shared_ptr<const bitmap32::engine::FrozenBytes> owner(new (std::nothrow) bitmap32::engine::FrozenBytes());
    if (owner == nullptr) {
      return v8utils::throwError(isolate, messages::viewOutOfMemory);
    }
    v8::Local<v8::Object> instance;
    if (newView(addon, bitmap32::engine::FrozenImage::open(owner, noContainers, sizeof(noContainers), opened))
          .ToLocal(&instance)) {
      info.GetReturnValue().Set(instance);
    }
    return;
  }
  const uint64_t imageBytes = bitmap32::serializedSizeOf(bytes, length, true);
  if (imageBytes == 0) {
    return v8utils::throwError(isolate, messages::portableFailed);
  }

  // Taken over: the array spans the whole of a buffer that no other thread or engine part can reach or resize,
  // and the image fills it (or the caller hands the buffer over). A slice of Node.js's pool never spans its buffer.
  const bool takeOver = !buffer->IsSharedArrayBuffer() && buffer->IsDetachable() &&
                        !store->IsResizableByUserJavaScript() && offset == 0 && length == buffer->ByteLength() &&
                        (imageBytes == length || handOver);
  std::shared_ptr<const bitmap32::engine::FrozenBytes> owner;
  const unsigned char * image = bytes;
  if (takeOver) {
    v8::TryCatch tryCatch(isolate);
    if (buffer->Detach(v8::Local<v8::Value>()).FromMaybe(false)) {
      auto taken = std::shared_ptr<TakenBuffer>(new (std::nothrow) TakenBuffer());
      if (taken == nullptr) {
        return v8utils::throwError(isolate, messages::viewOutOfMemory);
      }
      taken->store = std::move(store);
      owner = std::move(taken);
    }
  }
  if (owner == nullptr) {
    auto copied = std::shared_ptr<CopiedBytes>(new (std::nothrow) CopiedBytes());
    const size_t words = (static_cast<size_t>(imageBytes) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    if (copied != nullptr) {
      copied->words.reset(new (std::nothrow) uint64_t[words]);
    }
    if (copied == nullptr || copied->words == nullptr) {
      return v8utils::throwError(isolate, messages::viewOutOfMemory);
    }
    std::memcpy(copied->words.get(), bytes, static_cast<size_t>(imageBytes));
    copied->length = static_cast<size_t>(imageBytes);
    image = reinterpret_cast<const unsigned char *>(copied->words.get());
    owner = std::move(copied);
  }
  size_t opened = 0;
  std::unique_ptr<bitmap32::engine::FrozenImage> frozen =
    bitmap32::engine::FrozenImage::open(owner, image, static_cast<size_t>(imageBytes), opened);
  if (frozen == nullptr) {
    return v8utils::throwError(isolate, messages::portableFailed);
  }
  v8::Local<v8::Object> instance;
  if (newView(addon, std::move(frozen)).ToLocal(&instance)) {
    info.GetReturnValue().Set(instance);
  }
}
