#include "RoaringBitmap32.h"

#include <new>
#include <utility>

#include "../messages.h"

RoaringBitmap32::RoaringBitmap32(AddonData * addon) : addon(addon) { addon->liveBitmaps.insert(this); }

RoaringBitmap32::~RoaringBitmap32() { this->destroy(); }

void RoaringBitmap32::destroy() {
  if (!this->persistent.IsEmpty()) {
    this->persistent.ClearWeak();
    this->persistent.Reset();
  }
  this->letGoOfPin(false);
  this->pending.discard();
  this->storage.clear();
  this->cachedRankIndex.clear();
  this->rankIndexVersion = UINT64_MAX;
  if (this->reportedMemory != 0) {
    if (!this->addon->tearingDown) {
      this->addon->externalMemory.adjust(this->addon->isolate, -this->reportedMemory);
    }
    this->reportedMemory = 0;
  }
  this->addon->liveBitmaps.remove(this);
}

void RoaringBitmap32::updateMemoryUsage(uint64_t work) {
  this->addWork(work);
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
  this->letGoOfPin(false);
  this->pending.discard();
  this->storage.clear();
  ++this->version;
  this->updateMemoryUsage(UINT64_MAX);
}

void RoaringBitmap32::replaceContent(bitmap32::engine::Bitmap && content) {
  this->letGoOfPin(false);
  this->pending.discard();
  this->storage = std::move(content);
  ++this->version;
  this->updateMemoryUsage(UINT64_MAX);
}

void RoaringBitmap32::replaceContent(bitmap32::engine::Bitmap && content, int64_t knownStorageBytes) {
  this->letGoOfPin(false);
  this->pending.discard();
  this->storage = std::move(content);
  ++this->version;
  this->reportMemoryUsage(knownStorageBytes);
}

bool RoaringBitmap32::copyContent(const RoaringBitmap32 & source) {
  source.bitmap();
  if (!this->letGoOfPin(&source == this)) {
    return false;
  }
  this->pending.discard();
  const bool copied = this->storage.copyOf(source.storage);
  ++this->version;
  if (copied && !this->storage.ownsNothing() && source.measuredVersion == source.version) {
    // A copy holds what its source holds, and the source has not changed since it was measured: no need to walk
    // the containers again (on a bitmap of many small containers the walk costs a tenth of the copy).
    this->reportMemoryUsage(source.reportedMemory);
  } else {
    this->updateMemoryUsage(UINT64_MAX);
  }
  return copied;
}

void RoaringBitmap32::swapContent(RoaringBitmap32 & other) {
  this->writableStorage();
  other.writableStorage();
  this->storage.swap(other.storage);
  // Pinned storage stays pinned in its new owner: the pool reads it on, nobody copies it.
  bitmap32::engine::ReadPin::exchange(this->readPin, other.readPin);
  // The figure reported to the engine belongs to the storage, which changed hands; the total stays the same.
  std::swap(this->reportedMemory, other.reportedMemory);
  ++this->version;
  ++other.version;
}

RoaringBitmap32 * RoaringBitmap32::tryUnwrap(AddonData * addon, v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject() || addon->roaringBitmap32.constructorTemplate.IsEmpty()) {
    return nullptr;
  }
  if (!addon->roaringBitmap32.constructorTemplate.Get(addon->isolate)->HasInstance(value)) {
    return nullptr;
  }
  return v8utils::unwrapHolder<RoaringBitmap32>(value.As<v8::Object>());
}

v8::MaybeLocal<v8::Object> RoaringBitmap32::newInstance(AddonData * addon, int argc, v8::Local<v8::Value> * argv) {
  v8::Isolate * isolate = addon->isolate;
  return addon->roaringBitmap32.constructor.Get(isolate)->NewInstance(isolate->GetCurrentContext(), argc, argv);
}

void RoaringBitmap32::WeakCallback(const v8::WeakCallbackInfo<RoaringBitmap32> & info) {
  // Freeing here is safe: the destructor touches no JavaScript value, and handing memory back to the engine only
  // lowers its external-memory counter.
  delete info.GetParameter();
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

  v8::Local<v8::Object> holder = info.This();
  auto * self = new (std::nothrow) RoaringBitmap32(addon);
  if (self == nullptr) {
    return v8utils::throwError(isolate, messages::ctorFailed);
  }
  v8compat::setInternalPointer(holder, 0, self);
  self->persistent.Reset(isolate, holder);
  self->persistent.SetWeak(self, WeakCallback, v8::WeakCallbackType::kParameter);
  if (!addon->refuseCloning(holder)) {
    return;
  }

  if (info.Length() >= 1 && !info[0]->IsNullOrUndefined()) {
    if (addon->roaringBitmap32.constructorTemplate.Get(isolate)->HasInstance(info[0])) {
      copyFrom(info);
    } else {
      addMany(info);
    }
  }
  info.GetReturnValue().Set(holder);
}

void RoaringBitmap32::size_getter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
  auto * self = v8utils::unwrapHolder<RoaringBitmap32>(v8compat::propertyHolder(info));
  const uint64_t size = self->size();
  if (size <= 0xFFFFFFFFULL) {
    info.GetReturnValue().Set(static_cast<uint32_t>(size));
  } else {
    info.GetReturnValue().Set(static_cast<double>(size));
  }
}

void RoaringBitmap32::isEmpty_getter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
  const auto * self = v8utils::unwrapHolder<RoaringBitmap32>(v8compat::propertyHolder(info));
  info.GetReturnValue().Set(roaring_bitmap_is_empty(self->bitmap()));
}

namespace {

  struct MethodEntry {
    const char * name;
    v8::FunctionCallback callback;
    // Reads the bitmap and calls no JavaScript: registered side-effect free, so that debugger and REPL previews
    // evaluate it as they do Set.prototype.has.
    bool readsOnly = false;
  };

  constexpr bool readsOnly = true;

  // Registration order is part of the class's observable shape.
  const MethodEntry prototypeMethods[] = {
    {"minimum", RoaringBitmap32::minimum, readsOnly},
    {"maximum", RoaringBitmap32::maximum, readsOnly},
    {"contains", RoaringBitmap32::has, readsOnly},
    {"has", RoaringBitmap32::has, readsOnly},
    {"copyFrom", RoaringBitmap32::copyFrom},
    {"add", RoaringBitmap32::add},
    {"tryAdd", RoaringBitmap32::tryAdd},
    {"addMany", RoaringBitmap32::addMany},
    {"remove", RoaringBitmap32::remove},
    {"removeMany", RoaringBitmap32::removeMany},
    {"delete", RoaringBitmap32::removeChecked},
    {"clear", RoaringBitmap32::clear},
    {"orInPlace", RoaringBitmap32::addMany},
    {"andNotInPlace", RoaringBitmap32::removeMany},
    {"andInPlace", RoaringBitmap32::andInPlace},
    {"xorInPlace", RoaringBitmap32::xorInPlace},
    {"isSubset", RoaringBitmap32::isSubset, readsOnly},
    {"isStrictSubset", RoaringBitmap32::isStrictSubset, readsOnly},
    {"isEqual", RoaringBitmap32::isEqual, readsOnly},
    {"intersects", RoaringBitmap32::intersects, readsOnly},
    {"andCardinality", RoaringBitmap32::andCardinality, readsOnly},
    {"orCardinality", RoaringBitmap32::orCardinality, readsOnly},
    {"andNotCardinality", RoaringBitmap32::andNotCardinality, readsOnly},
    {"xorCardinality", RoaringBitmap32::xorCardinality, readsOnly},
    {"jaccardIndex", RoaringBitmap32::jaccardIndex, readsOnly},
    {"removeRunCompression", RoaringBitmap32::removeRunCompression},
    {"runOptimize", RoaringBitmap32::runOptimize},
    {"shrinkToFit", RoaringBitmap32::shrinkToFit},
    {"rank", RoaringBitmap32::rank, readsOnly},
    {"select", RoaringBitmap32::select, readsOnly},
    {"toUint32Array", RoaringBitmap32::toUint32Array},
    {"toArray", RoaringBitmap32::toArray},
    {"toSet", RoaringBitmap32::toSet},
    {"toJSON", RoaringBitmap32::toArray},
    {"getSerializationSizeInBytes", RoaringBitmap32::getSerializationSizeInBytes, readsOnly},
    {"serialize", RoaringBitmap32::serialize},
    {"deserialize", RoaringBitmap32::deserialize},
    {"clone", RoaringBitmap32::clone},
    {"toString", RoaringBitmap32::toString, readsOnly},
    {"contentToString", RoaringBitmap32::contentToString, readsOnly},
    {"statistics", RoaringBitmap32::statistics, readsOnly},
    {"containsRange", RoaringBitmap32::hasRange, readsOnly},
    {"hasRange", RoaringBitmap32::hasRange, readsOnly},
    {"rangeCardinality", RoaringBitmap32::rangeCardinality, readsOnly},
    {"flipRange", RoaringBitmap32::flipRange},
    {"addRange", RoaringBitmap32::addRange},
    {"removeRange", RoaringBitmap32::removeRange},
    {"union", RoaringBitmap32::unionWithBitmap},
    {"intersection", RoaringBitmap32::intersectionWithBitmap},
    {"difference", RoaringBitmap32::differenceWithBitmap},
    {"symmetricDifference", RoaringBitmap32::symmetricDifferenceWithBitmap},
    {"isSubsetOf", RoaringBitmap32::isSubsetOfBitmap, readsOnly},
    {"isSupersetOf", RoaringBitmap32::isSupersetOfBitmap, readsOnly},
    {"isDisjointFrom", RoaringBitmap32::isDisjointFromBitmap, readsOnly},
    {"nextValue", RoaringBitmap32::nextValue, readsOnly},
    {"previousValue", RoaringBitmap32::previousValue, readsOnly},
    {"nextAbsentValue", RoaringBitmap32::nextAbsentValue, readsOnly},
    {"previousAbsentValue", RoaringBitmap32::previousAbsentValue, readsOnly},
    {"rangeUint32Array", RoaringBitmap32::rangeUint32Array},
    {"sliceByRank", RoaringBitmap32::sliceByRank},
    {"serializeInto", RoaringBitmap32::serializeInto},
  };

  const MethodEntry staticMethods[] = {
    {"fromRange", RoaringBitmap32::fromRangeStatic},
    {"fromArrayAsync", RoaringBitmap32::fromArrayStaticAsync},
    {"deserialize", RoaringBitmap32::deserializeStatic},
    {"deserializeAsync", RoaringBitmap32::deserializeStaticAsync},
    {"deserializeParallelAsync", RoaringBitmap32::deserializeParallelStaticAsync},
    {"and", RoaringBitmap32::andStatic},
    {"or", RoaringBitmap32::orStatic},
    {"xor", RoaringBitmap32::xorStatic},
    {"andNot", RoaringBitmap32::andNotStatic},
    {"orMany", RoaringBitmap32::orManyStatic},
    {"xorMany", RoaringBitmap32::xorManyStatic},
    {"swap", RoaringBitmap32::swapStatic},
    {"serializedSizeOf", RoaringBitmap32::serializedSizeOfStatic},
    {"andMany", RoaringBitmap32::andManyStatic},
    {"andAsync", RoaringBitmap32::andAsyncStatic},
    {"orAsync", RoaringBitmap32::orAsyncStatic},
    {"xorAsync", RoaringBitmap32::xorAsyncStatic},
    {"andNotAsync", RoaringBitmap32::andNotAsyncStatic},
    {"andManyAsync", RoaringBitmap32::andManyAsyncStatic},
    {"orManyAsync", RoaringBitmap32::orManyAsyncStatic},
    {"xorManyAsync", RoaringBitmap32::xorManyAsyncStatic},
    {"andCardinalityAsync", RoaringBitmap32::andCardinalityAsyncStatic},
    {"orCardinalityAsync", RoaringBitmap32::orCardinalityAsyncStatic},
    {"andManyCardinalityAsync", RoaringBitmap32::andManyCardinalityAsyncStatic},
    {"orManyCardinalityAsync", RoaringBitmap32::orManyCardinalityAsyncStatic},
  };

}  // namespace

void RoaringBitmap32::Init(AddonData * addon, v8::Local<v8::Object> exports) {
  v8::Isolate * isolate = addon->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::External> data = addon->data();

  v8::Local<v8::String> className;
  if (!v8utils::internalString(isolate, "RoaringBitmap32").ToLocal(&className)) {
    return;
  }

  v8::Local<v8::FunctionTemplate> ctorTemplate = v8::FunctionTemplate::New(isolate, New, data);
  addon->roaringBitmap32.constructorTemplate.Reset(isolate, ctorTemplate);
  ctorTemplate->SetClassName(className);

  v8::Local<v8::ObjectTemplate> instanceTemplate = ctorTemplate->InstanceTemplate();
  instanceTemplate->SetInternalFieldCount(1);

  // The engine lists instance-template accessors in the reverse of the order they are added; size is added first
  // so that instances list isEmpty and then size.
  v8::Local<v8::String> isEmptyName, sizeName;
  if (v8utils::internalString(isolate, "size").ToLocal(&sizeName)) {
    v8compat::setInstanceAccessor(instanceTemplate, sizeName, size_getter, v8::ReadOnly, v8::SideEffectType::kHasSideEffect);
  }
  if (v8utils::internalString(isolate, "isEmpty").ToLocal(&isEmptyName)) {
    v8compat::setInstanceAccessor(
      instanceTemplate, isEmptyName, isEmpty_getter, v8::ReadOnly, v8::SideEffectType::kHasSideEffect);
  }

  addValuesView(isolate, instanceTemplate);

  v8::Local<v8::ObjectTemplate> prototypeTemplate = ctorTemplate->PrototypeTemplate();
  for (const MethodEntry & method : prototypeMethods) {
    v8::HandleScope methodScope(isolate);
    v8::Local<v8::Signature> signature = v8::Signature::New(isolate, ctorTemplate);
    // A method is not a constructor: `new bitmap.add()` throws, as it does for the methods of built-in classes.
    v8::Local<v8::FunctionTemplate> methodTemplate = v8::FunctionTemplate::New(isolate, method.callback, data,
      signature, 0, v8::ConstructorBehavior::kThrow,
      method.readsOnly ? v8::SideEffectType::kHasNoSideEffect : v8::SideEffectType::kHasSideEffect);
    v8::Local<v8::String> name;
    if (!v8utils::internalString(isolate, method.name).ToLocal(&name)) {
      continue;
    }
    methodTemplate->SetClassName(name);
    prototypeTemplate->Set(name, methodTemplate);
  }

  v8::Local<v8::Function> ctor;
  if (!ctorTemplate->GetFunction(context).ToLocal(&ctor)) {
    return;
  }

  for (const MethodEntry & method : staticMethods) {
    v8::HandleScope methodScope(isolate);
    v8::Local<v8::String> name;
    v8::Local<v8::Function> fn;
    if (!v8utils::internalString(isolate, method.name).ToLocal(&name) ||
        !v8::FunctionTemplate::New(isolate, method.callback, data)->GetFunction(context).ToLocal(&fn)) {
      continue;
    }
    fn->SetName(name);
    ctor->CreateDataProperty(context, name, fn).FromMaybe(false);
  }

  v8::Local<v8::String> fromName;
  if (v8utils::internalString(isolate, "from").ToLocal(&fromName)) {
    ctor->CreateDataProperty(context, fromName, ctor).FromMaybe(false);
  }
  v8utils::defineHiddenField(isolate, ctor, "default", ctor);
  v8utils::defineHiddenField(isolate, ctor, "RoaringBitmap32", ctor);

  exports->CreateDataProperty(context, className, ctor).FromMaybe(false);
  // The JavaScript layer's ranged and reverse iterators read through these; registered symbols keep them out of
  // the exports' names.
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.rangeWalkVersion", rangeWalkVersion, data);
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.readRangeBatch", readRangeBatch, data);

  addon->roaringBitmap32.constructor.Reset(isolate, ctor);
}
