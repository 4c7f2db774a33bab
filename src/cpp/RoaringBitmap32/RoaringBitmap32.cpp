#include "RoaringBitmap32.h"

#include <new>
#include <utility>

#include "../core/deferred_free.h"
#include "../messages.h"
#include "guards.h"

RoaringBitmap32::~RoaringBitmap32() { this->destroy(); }

void RoaringBitmap32::destroy() {
  this->release();
  if (this->isFrozen()) {
    // A view's containers are its image's, never a pin's to free. (A job holds the objects it reads, and an ending
    // environment finishes its jobs before it frees bitmaps, so no pin is expected here.)
    bitmap32::engine::ReadPin::disown(this->readPin);
  } else {
    this->letGoOfPin(false);
  }
  this->pending.discard();
  this->sparseChanges.discard();
  this->sparse.release();
  if (this->addon->tearingDown ||
      !bitmap32::slowToFree(static_cast<uint64_t>(bitmap32::engine::containerCount(*this->storage)), this->reportedMemory) ||
      !bitmap32::freeLater(this->storage, this->reportedMemory)) {
    this->storage.clear();
  }
  this->content = this->storage.get();
  if (this->frozen != nullptr) {
    this->frozen.reset();
    --this->addon->frozenViews;
  }
  this->cachedRankIndex.clear();
  this->rankIndexVersion = UINT64_MAX;
  if (this->reportedMemory != 0) {
    if (!this->addon->tearingDown) {
      this->addon->externalMemory.adjust(this->addon->isolate, -this->reportedMemory);
    }
    this->reportedMemory = 0;
  }
}

void RoaringBitmap32::updateMemoryUsage(uint64_t work) {
  this->addWork(work);
  if (this->sparse.active()) {
    return this->reportMemoryUsage(this->sparse.bytes());
  }
  if (this->workSinceMeasure < bitmap32::engine::containerCount(*this->storage) / 8) {
    return;
  }
  this->reportMemoryUsage(bitmap32::engine::storageBytes(*this->storage));
}

void RoaringBitmap32::reportMemoryUsage(int64_t now) {
  this->workSinceMeasure = 0;
  this->measuredVersion = this->version;
  const int64_t delta = now - this->reportedMemory;
  // Every move is reported, small ones too: many small bitmaps add up, and the engine call is a counter update.
  if (delta != 0) {
    this->reportedMemory = now;
    this->addon->externalMemory.adjust(this->addon->isolate, delta);
  }
}

void RoaringBitmap32::clearContent() {
  if (this->isFrozen()) {
    return;
  }
  this->letGoOfPin(false);
  this->pending.discard();
  this->sparseChanges.discard();
  this->sparse.release();
  if (this->addon->tearingDown ||
      !bitmap32::slowToFree(static_cast<uint64_t>(bitmap32::engine::containerCount(*this->storage)), this->reportedMemory) ||
      !bitmap32::freeLater(this->storage, this->reportedMemory)) {
    this->storage.clear();
  }
  ++this->version;
  this->updateMemoryUsage(UINT64_MAX);
}

void RoaringBitmap32::replaceContent(bitmap32::engine::Bitmap && content) {
  if (this->isFrozen()) {
    return;
  }
  this->letGoOfPin(false);
  this->pending.discard();
  this->sparseChanges.discard();
  this->sparse.release();
  this->storage = std::move(content);
  ++this->version;
  this->updateMemoryUsage(UINT64_MAX);
}

void RoaringBitmap32::replaceContent(bitmap32::engine::Bitmap && content, int64_t knownStorageBytes) {
  if (this->isFrozen()) {
    return;
  }
  this->letGoOfPin(false);
  this->pending.discard();
  this->sparseChanges.discard();
  this->sparse.release();
  this->storage = std::move(content);
  ++this->version;
  this->reportMemoryUsage(knownStorageBytes);
}

bool RoaringBitmap32::copyContent(const RoaringBitmap32 & source) {
  if (this->isFrozen()) {
    return false;
  }
  if (source.compact() != nullptr && &source != this) {
    // A copy of the compact form is one copy of its storage.
    bitmap32::SparseValues copy;
    if (copy.copyOf(source.sparse)) {
      this->replaceContent(std::move(copy));
      return true;
    }
  }
  // Reading the source merges its pending values first.
  const roaring_bitmap_t * sourceContent = source.bitmap();
  if (!this->letGoOfPin(&source == this)) {
    return false;
  }
  this->pending.discard();
  this->sparseChanges.discard();
  this->sparse.release();
  const bool copied = this->storage.copyOf(*sourceContent);
  ++this->version;
  if (copied && !this->storage.ownsNothing() && !source.isFrozen() && source.measuredVersion == source.version) {
    // A copy holds what its source holds, and the source has not changed since it was measured: no need to walk
    // the containers again (on a bitmap of many small containers the walk costs a tenth of the copy).
    this->reportMemoryUsage(source.reportedMemory);
  } else {
    this->updateMemoryUsage(UINT64_MAX);
  }
  return copied;
}

bool RoaringBitmap32::swapContent(RoaringBitmap32 & other) {
  if (this->isFrozen() || other.isFrozen()) {
    return false;
  }
  this->writableStorage();
  other.writableStorage();
  this->storage.swap(other.storage);
  // Pinned storage stays pinned in its new owner: the pool reads it on, nobody copies it.
  bitmap32::engine::ReadPin::exchange(this->readPin, other.readPin);
  // The figure reported to the engine belongs to the storage, which changed hands; the total stays the same.
  std::swap(this->reportedMemory, other.reportedMemory);
  ++this->version;
  ++other.version;
  return true;
}

RoaringBitmap32 * RoaringBitmap32::tryUnwrap(AddonData * addon, v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject() || addon->roaringBitmap32.constructorTemplate.IsEmpty()) {
    return nullptr;
  }
  if (!addon->roaringBitmap32.constructorTemplate.Get(addon->isolate)->HasInstance(value)) {
    return nullptr;
  }
  return RoaringBitmap32::unwrap(value.As<v8::Object>());
}

v8::MaybeLocal<v8::Object> RoaringBitmap32::newInstance(AddonData * addon, int argc, v8::Local<v8::Value> * argv) {
  v8::Isolate * isolate = addon->isolate;
  if (argc == 0) {
    v8::Local<v8::Object> object;
    if (create(addon, object) == nullptr) {
      return {};
    }
    return object;
  }
  return addon->roaringBitmap32.constructor.Get(isolate)->NewInstance(isolate->GetCurrentContext(), argc, argv);
}

namespace {

  /**
   * The model of the environment's instances: made from the instance template (the constructor does not run, so
   * no record is behind it) and refused by structured cloning as every instance is. It never reaches JavaScript.
   */
  bool makeModel(AddonData * addon) {
    v8::Isolate * isolate = addon->isolate;
    v8::Local<v8::Object> model;
    if (addon->roaringBitmap32.constructorTemplate.IsEmpty() ||
        !addon->roaringBitmap32.constructorTemplate.Get(isolate)->InstanceTemplate()->NewInstance(
          isolate->GetCurrentContext()).ToLocal(&model)) {
      return false;
    }
    v8compat::setInternalPointer(model, 0, nullptr);
    if (!addon->refuseCloning(model)) {
      return false;
    }
    addon->roaringBitmap32.model.Reset(isolate, model);
    return true;
  }

}  // namespace

RoaringBitmap32 * RoaringBitmap32::create(AddonData * addon, v8::Local<v8::Object> & object) {
  v8::Isolate * isolate = addon->isolate;
  if (addon->roaringBitmap32.model.IsEmpty() && !makeModel(addon)) {
    return nullptr;
  }
  auto * self = new (std::nothrow) RoaringBitmap32(addon);
  if (self == nullptr) {
    v8utils::throwError(isolate, messages::ctorFailed);
    return nullptr;
  }
  object = v8compat::shallowCopy(isolate, addon->roaringBitmap32.model.Get(isolate));
  self->wrap(isolate, object);
  return self;
}

void RoaringBitmap32::New(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);

  if (!info.IsConstructCall()) {
    v8::Local<v8::Value> argv[1];
    int argc = 0;
    if (info.Length() >= 1) {
      argv[0] = info[0];
      argc = 1;
    }
    v8::Local<v8::Object> instance;
    if (newInstance(addon, argc, argv).ToLocal(&instance)) {
      info.GetReturnValue().Set(instance);
    }
    return;
  }

  const bool noContent = info.Length() == 0 || info[0]->IsNullOrUndefined();
  if (noContent && !addon->cloneRefusal.IsEmpty() && info.NewTarget() == addon->roaringBitmap32.constructor.Get(isolate)) {
    // An empty instance of the class itself is a copy of the model, which carries the cloning refusal: marking the
    // receiver would cost a call into JavaScript. (The receiver has the same map: instances of the class keep the
    // prototype it was made with, whatever is later assigned to RoaringBitmap32.prototype.) A subclass's receiver
    // has a prototype of its own and is marked below.
    v8::Local<v8::Object> instance;
    if (create(addon, instance) != nullptr) {
      info.GetReturnValue().Set(instance);
    }
    return;
  }

  v8::Local<v8::Object> holder = info.This();
  auto * self = new (std::nothrow) RoaringBitmap32(addon);
  if (self == nullptr) {
    return v8utils::throwError(isolate, messages::ctorFailed);
  }
  self->wrap(isolate, holder);
  if (!addon->refuseCloning(holder)) {
    return;
  }

  if (!noContent) {
    if (!guards::argumentsReadable(info)) {
      return;
    }
    if (addon->roaringBitmap32.constructorTemplate.Get(isolate)->HasInstance(info[0])) {
      copyFrom(info);
    } else {
      addMany(info);
    }
  }
  info.GetReturnValue().Set(holder);
}

void RoaringBitmap32::size_getter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
  auto * self = RoaringBitmap32::unwrap(v8compat::propertyHolder(info));
  if (!self->isReadable() && !self->makeReadable()) {
    return;
  }
  const uint64_t size = self->size();
  if (size <= 0xFFFFFFFFULL) {
    info.GetReturnValue().Set(static_cast<uint32_t>(size));
  } else {
    info.GetReturnValue().Set(static_cast<double>(size));
  }
}

void RoaringBitmap32::isEmpty_getter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
  auto * self = RoaringBitmap32::unwrap(v8compat::propertyHolder(info));
  if (!self->isReadable() && !self->makeReadable()) {
    return;
  }
  info.GetReturnValue().Set(self->isEmptySet());
}
