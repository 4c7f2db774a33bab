// The per-environment state: made by the module initialisation, released by the environment's cleanup hook.
#include "AddonData.h"

#include "RoaringBitmap32/RoaringBitmap32.h"
#include "RoaringBitmap32BufferedIterator.h"
#include "RoaringBitmap64/RoaringBitmap64.h"
#include "async/AsyncWorker.h"

#include <new>

AddonData * AddonData::create(v8::Isolate * isolate) {
  auto * addon = new (std::nothrow) AddonData(isolate);
  if (addon != nullptr) {
    node::AddEnvironmentCleanupHook(isolate, cleanupHook, addon);
  }
  return addon;
}

AddonData::AddonData(v8::Isolate * isolate) : isolate(isolate) {
  this->external.Reset(isolate, v8compat::newExternal(isolate, this));
}

AddonData::~AddonData() {
  this->tearingDown = true;
  // Jobs before anything else: pool threads may still read JavaScript memory, and every request must leave the
  // loop before it can be closed.
  v8utils::AsyncWorker::abandonAll(this);
  // Iterators first: they hold strong handles to the bitmaps they walk.
  while (this->liveIterators.first != nullptr) {
    delete this->liveIterators.first;
  }
  while (this->liveBitmaps.first != nullptr) {
    delete this->liveBitmaps.first;
  }
  while (this->liveBitmaps64.first != nullptr) {
    delete this->liveBitmaps64.first;
  }
  this->cloneRefusal.Reset();
  this->jsTypes.reset();
  this->roaringBitmap32.reset();
  this->roaringBitmap32BufferedIterator.reset();
  this->roaringBitmap64.reset();
  this->external.Reset();
}

void AddonData::cleanupHook(void * arg) { delete static_cast<AddonData *>(arg); }
