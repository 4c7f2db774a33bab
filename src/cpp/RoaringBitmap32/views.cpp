// Frozen bitmaps: views that read a portable image where it lies, never changed. The bytes are read only once
// JavaScript can no longer write them (FrozenViews.h).
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "../FrozenViews.h"
#include "../core/bitmap_codec.h"
#include "../messages.h"
#include "guards.h"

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
  // Made from the instance template, as the constructor's objects are, without a construct call through
  // JavaScript's machinery (most of a view's cost when a file's views are made): the constructor's work for no
  // arguments is the wrap and the clone refusal.
  v8::Isolate * isolate = addon->isolate;
  v8::Local<v8::Object> instance;
  if (!addon->roaringBitmap32.constructorTemplate.Get(isolate)
         ->InstanceTemplate()
         ->NewInstance(isolate->GetCurrentContext())
         .ToLocal(&instance)) {
    return {};
  }
  auto * self = new (std::nothrow) RoaringBitmap32(addon);
  if (self == nullptr) {
    v8utils::throwError(isolate, messages::viewOutOfMemory);
    return {};
  }
  self->wrap(isolate, instance);
  if (!addon->refuseCloning(instance)) {
    return {};
  }
  self->freeze(std::move(image));
  return instance;
}

bool RoaringBitmap32::freeze(std::unique_ptr<bitmap32::engine::FrozenImage> image) {
  if (image == nullptr || this->isFrozen() || this->sparse.active() || !this->storage.ownsNothing()) {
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

namespace {

  uint64_t portableSizeOf(const unsigned char * data, size_t length) {
    return bitmap32::serializedSizeOf(data, length, true);
  }

}  // namespace

// view(bytes, handOver): a frozen bitmap over the portable image at the start of bytes.
void RoaringBitmap32::viewStatic(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> owner;
  const unsigned char * image = nullptr;
  size_t imageBytes = 0;
  switch (frozenviews::hold(isolate, info[0], info[1]->IsTrue(), portableSizeOf, owner, image, imageBytes)) {
    case frozenviews::Held::notBytes:
      return v8utils::throwTypeError(isolate, messages::viewNotBytes);
    case frozenviews::Held::invalid:
      return v8utils::throwError(isolate, messages::portableFailed);
    case frozenviews::Held::outOfMemory:
      return v8utils::throwError(isolate, messages::viewOutOfMemory);
    case frozenviews::Held::ok:
      break;
  }
  if (imageBytes == 0) {
    // No bytes decode to the empty bitmap; its view reads the image of no containers.
    alignas(uint64_t) static const unsigned char noContainers[8] = {0x3a, 0x30, 0, 0, 0, 0, 0, 0};
    owner = bitmap32::makeShared<bitmap32::engine::FrozenBytes>();
    if (owner == nullptr) {
      return v8utils::throwError(isolate, messages::viewOutOfMemory);
    }
    image = noContainers;
    imageBytes = sizeof(noContainers);
  }
  size_t opened = 0;
  std::unique_ptr<bitmap32::engine::FrozenImage> frozen =
    bitmap32::engine::FrozenImage::open(std::move(owner), image, imageBytes, opened);
  if (frozen == nullptr) {
    return v8utils::throwError(isolate, messages::portableFailed);
  }
  v8::Local<v8::Object> instance;
  if (newView(addon, std::move(frozen)).ToLocal(&instance)) {
    info.GetReturnValue().Set(instance);
  }
}
