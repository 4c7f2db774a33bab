// Lifetime, memory report and registration of RoaringBitmap64.
#include "RoaringBitmap64.h"

#include <new>

#include "../core/deferred_free.h"
#include "../FrozenViews.h"

#include "guards.h"
#include "input.h"

// Ties a native 64-bit set to its JavaScript object from construction to collection, and publishes
// the class on the addon's exports. Init builds the templates from two method tables and stores
// the constructor; New then makes a record, wraps it and fills it from a bitmap or from a list of
// values. Content changes bump a version that invalidates cached counts, and pass through a memory
// account that tells V8 how many native bytes the object keeps alive. The destructor undoes this
// in order: pins first, then storage, then the reported bytes. Init has to finish before
// newInstance or a plain call of the class can work, since both use the stored constructor.
RoaringBitmap64::~RoaringBitmap64() {
  this->release();
  if (this->frozen != nullptr) {
    // A view's bitmaps are its image's, never a pin's to free. (A job holds the objects it reads, and an ending
    // environment finishes its jobs before it frees bitmaps, so no pin is expected here.)
    bitmap64::ReadPin64::disown(this->readPin);
    // The buckets drop their references to the view's bitmaps before the image goes. Otherwise the
    // clear further down would free storage that belongs to the image.
    bitmap64::FrozenImage64::forget(this->buckets);
    this->frozen.reset();
    --this->addon->frozenViews;
  }
  // The false says the content is not needed any more, so no copy is made for this record.
  // change() and unpinned() pass true because they go on using the buckets.
  bitmap64::ReadPin64::letGo(this->readPin, this->buckets, false);
  // A set that is slow to free is handed to freeLater. It is cleared on the spot when the
  // environment is ending, when it is cheap to free, or when freeLater declines it.
  if (this->addon->tearingDown || !bitmap32::slowToFree(this->buckets.list.size(), this->reportedMemory) ||
      !bitmap32::freeLater(this->buckets, this->reportedMemory)) {
    this->buckets.clear();
  }
  // Takes back exactly what was reported, so a record that had reported 4096 bytes ends with an
  // adjustment of -4096 and its total is zero.
  if (this->reportedMemory != 0 && !this->addon->tearingDown) {
    this->addon->externalMemory.adjust(this->addon->isolate, -this->reportedMemory);
  }
  this->reportedMemory = 0;
}

void RoaringBitmap64::noteWork(uint64_t work) {
  // The sum stops at UINT64_MAX instead of wrapping. With 5 already counted and the default work
  // of UINT64_MAX, plain addition would give 4 and the measurement would be put off.
  this->workSinceMeasure = work > UINT64_MAX - this->workSinceMeasure ? UINT64_MAX : this->workSinceMeasure + work;
  // Measuring walks every bucket; small changes wait until they add up to a fraction of that walk.
  if (this->workSinceMeasure < this->containersAtMeasure / 8 + this->buckets.list.size() / 8) {
    return;
  }
  this->workSinceMeasure = 0;
  // The walk also stores the number of containers it met, which sets the threshold for the next
  // measurement.
  const int64_t now = this->buckets.storageBytes(&this->containersAtMeasure);
  // Signed, because a set that shrank must lower the engine's figure. Reporting only differences
  // keeps the sum of all adjustments equal to reportedMemory.
  const int64_t delta = now - this->reportedMemory;
  if (delta != 0) {
    this->reportedMemory = now;
    this->addon->externalMemory.adjust(this->addon->isolate, delta);
  }
}

// Does the work of replace() without going through change(), whose default work would start the
// measuring walk that the caller has already paid for. The two figures must therefore describe
// built exactly, or later differences start from a wrong base. On a frozen record nothing happens
// and built is not moved from.
void RoaringBitmap64::replaceMeasured(bitmap64::Buckets && built, int64_t storageBytes, uint64_t containers) {
  if (this->isFrozen()) {
    return;
  }
  // Must come before the assignment: a pool job may still be reading the buckets through the pin,
  // and overwriting them would pull the storage from under it.
  bitmap64::ReadPin64::letGo(this->readPin, this->buckets, false);
  this->buckets = std::move(built);
  // Makes open iterators notice the new content and makes countsBefore() count again.
  ++this->version;
  this->workSinceMeasure = 0;
  this->containersAtMeasure = containers;
  const int64_t delta = storageBytes - this->reportedMemory;
  if (delta != 0) {
    this->reportedMemory = storageBytes;
    this->addon->externalMemory.adjust(this->addon->isolate, delta);
  }
}

// HasInstance goes by the template that created the object, not by its prototype chain, so
// Object.create(RoaringBitmap64.prototype) yields null instead of reaching unwrap without a
// record. An unset template, as before Init, also yields null.
RoaringBitmap64 * RoaringBitmap64::tryUnwrap(AddonData * addon, v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject() || addon->roaringBitmap64.constructorTemplate.IsEmpty() ||
      !addon->roaringBitmap64.constructorTemplate.Get(addon->isolate)->HasInstance(value)) {
    return nullptr;
  }
  return RoaringBitmap64::unwrap(value.As<v8::Object>());
}

bool RoaringBitmap64::newInstance(AddonData * addon, v8::Local<v8::Object> & object, RoaringBitmap64 *& record) {
  v8::Isolate * isolate = addon->isolate;
  // Runs New through the JavaScript constructor with no arguments, which gives an empty bitmap
  // that is already wrapped. If New throws, ToLocal fails and the exception stays pending for the
  // caller.
  if (!addon->roaringBitmap64.constructor.Get(isolate)->NewInstance(isolate->GetCurrentContext()).ToLocal(&object)) {
    return false;
  }
  record = RoaringBitmap64::unwrap(object);
  return record != nullptr;
}

void RoaringBitmap64::New(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);

  if (!info.IsConstructCall()) {
    // RoaringBitmap64(x) and RoaringBitmap64.from(x) both construct.
    v8::Local<v8::Value> argv[1] = {info[0]};
    v8::Local<v8::Object> instance;
    // Passes on at most one argument, and none when none was given. If construction throws, no
    // return value is set and the exception reaches the caller.
    if (addon->roaringBitmap64.constructor.Get(isolate)
          ->NewInstance(isolate->GetCurrentContext(), info.Length() >= 1 ? 1 : 0, argv)
          .ToLocal(&instance)) {
      info.GetReturnValue().Set(instance);
    }
    return;
  }

  v8::Local<v8::Object> holder = info.This();
  auto * self = new (std::nothrow) RoaringBitmap64(addon);
  if (self == nullptr) {
    return input64::throwError(isolate, "constructor", messages64::outOfMemory);
  }
  // From here on the wrapper owns the record through its weak handle, so the early returns below
  // must not delete it.
  self->wrap(isolate, holder);
  if (!addon->refuseCloning(holder)) {
    return;
  }

  // As for RoaringBitmap32, null and undefined make the empty bitmap.
  if (info.Length() >= 1 && !info[0]->IsNullOrUndefined()) {
    RoaringBitmap64 * other = tryUnwrap(addon, info[0]);
    // A frozen source has its containers checked before the copy reads them. A null other, meaning
    // the argument is not a bitmap, passes on to the branch that reads values.
    if (!guards64::readable(other)) {
      return;
    }
    if (other != nullptr) {
      // No amount of work is given, so change() assumes the maximum and the copied storage is
      // measured and reported at once.
      if (!self->change([other](bitmap64::Buckets & b) { return b.copyFrom(other->buckets); })) {
        return input64::throwError(isolate, "constructor", messages64::outOfMemory);
      }
    } else {
      input64::ManyValues values;
      if (!input64::readMany(addon, info[0], "constructor", values)) {
        return;
      }
      if (!self->change([&values](bitmap64::Buckets & b) { return b.addMany(values.data, values.count); }, values.count)) {
        return input64::throwError(isolate, "constructor", messages64::outOfMemory);
      }
    }
  }
  info.GetReturnValue().Set(holder);
}

void RoaringBitmap64::size_getter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
  auto * self = RoaringBitmap64::unwrap(v8compat::propertyHolder(info));
  if (guards64::readable(self)) {
    // A JavaScript number is exact up to 2^53; a larger count is rounded.
    info.GetReturnValue().Set(static_cast<double>(self->size()));
  }
}

void RoaringBitmap64::isEmpty_getter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
  auto * self = RoaringBitmap64::unwrap(v8compat::propertyHolder(info));
  // A view's buckets are built at its first read, so without this check a view not read yet could
  // pass for an empty set. The answer itself needs no count, unlike size, which may have to walk
  // the containers.
  if (guards64::readable(self)) {
    info.GetReturnValue().Set(self->buckets.empty());
  }
}

namespace {

  // One row of a method table. The callback is stored with its guard already around it, and
  // memberName relies on that same pointer to find the name again.
  struct MethodEntry {
    const char * name;
    v8::FunctionCallback callback;
    bool sideEffectFree;
  };

  // The guard chosen here decides how a frozen receiver is treated: reads lets it through once its
  // containers are checked, changes refuses it. The last column is a separate matter:
  // serializeInto is guarded as a read, yet is marked as having side effects.
  const MethodEntry prototypeMethods[] = {
    {"has", guards64::reads<RoaringBitmap64::has>, true},
    {"add", guards64::changes<RoaringBitmap64::add>, false},
    {"tryAdd", guards64::changes<RoaringBitmap64::tryAdd>, false},
    {"delete", guards64::changes<RoaringBitmap64::removeChecked>, false},
    {"remove", guards64::changes<RoaringBitmap64::remove>, false},
    {"clear", guards64::changes<RoaringBitmap64::clear>, false},
    {"addMany", guards64::changes<RoaringBitmap64::addMany>, false},
    {"removeMany", guards64::changes<RoaringBitmap64::removeMany>, false},
    {"addRange", guards64::changes<RoaringBitmap64::addRange>, false},
    {"removeRange", guards64::changes<RoaringBitmap64::removeRange>, false},
    {"hasRange", guards64::reads<RoaringBitmap64::hasRange>, true},
    {"rangeCardinality", guards64::reads<RoaringBitmap64::rangeCardinality>, true},
    {"andInPlace", guards64::changes<RoaringBitmap64::andInPlace>, false},
    {"orInPlace", guards64::changes<RoaringBitmap64::orInPlace>, false},
    {"xorInPlace", guards64::changes<RoaringBitmap64::xorInPlace>, false},
    {"andNotInPlace", guards64::changes<RoaringBitmap64::andNotInPlace>, false},
    {"andCardinality", guards64::reads<RoaringBitmap64::andCardinality>, true},
    {"orCardinality", guards64::reads<RoaringBitmap64::orCardinality>, true},
    {"xorCardinality", guards64::reads<RoaringBitmap64::xorCardinality>, true},
    {"andNotCardinality", guards64::reads<RoaringBitmap64::andNotCardinality>, true},
    {"jaccardIndex", guards64::reads<RoaringBitmap64::jaccardIndex>, true},
    {"isSubset", guards64::reads<RoaringBitmap64::isSubset>, true},
    {"isStrictSubset", guards64::reads<RoaringBitmap64::isStrictSubset>, true},
    {"isEqual", guards64::reads<RoaringBitmap64::isEqual>, true},
    {"intersects", guards64::reads<RoaringBitmap64::intersects>, true},
    {"rank", guards64::reads<RoaringBitmap64::rank>, true},
    {"select", guards64::reads<RoaringBitmap64::select>, true},
    {"nextValue", guards64::reads<RoaringBitmap64::nextValue>, true},
    {"previousValue", guards64::reads<RoaringBitmap64::previousValue>, true},
    {"minimum", guards64::reads<RoaringBitmap64::minimum>, true},
    {"maximum", guards64::reads<RoaringBitmap64::maximum>, true},
    {"runOptimize", guards64::changes<RoaringBitmap64::runOptimize>, false},
    {"shrinkToFit", guards64::changes<RoaringBitmap64::shrinkToFit>, false},
    {"clone", guards64::reads<RoaringBitmap64::clone>, true},
    {"toArray", guards64::reads<RoaringBitmap64::toArray>, true},
    {"toBigUint64Array", guards64::reads<RoaringBitmap64::toBigUint64Array>, true},
    {"getSerializationSizeInBytes", guards64::reads<RoaringBitmap64::getSerializationSizeInBytes>, true},
    {"serialize", guards64::reads<RoaringBitmap64::serialize>, true},
    {"flipRange", guards64::changes<RoaringBitmap64::flipRange>, false},
    {"toJSON", guards64::reads<RoaringBitmap64::toJSON>, true},
    {"statistics", guards64::reads<RoaringBitmap64::statistics>, true},
    {"serializeInto", guards64::reads<RoaringBitmap64::serializeInto>, false},
    {"union", guards64::reads<RoaringBitmap64::unionWithBitmap>, true},
    {"intersection", guards64::reads<RoaringBitmap64::intersectionWithBitmap>, true},
    {"difference", guards64::reads<RoaringBitmap64::differenceWithBitmap>, true},
    {"symmetricDifference", guards64::reads<RoaringBitmap64::symmetricDifferenceWithBitmap>, true},
    {"isSubsetOf", guards64::reads<RoaringBitmap64::isSubsetOfBitmap>, true},
    {"isSupersetOf", guards64::reads<RoaringBitmap64::isSupersetOfBitmap>, true},
    {"isDisjointFrom", guards64::reads<RoaringBitmap64::isDisjointFromBitmap>, true},
    {"nextAbsentValue", guards64::reads<RoaringBitmap64::nextAbsentValue>, true},
    {"previousAbsentValue", guards64::reads<RoaringBitmap64::previousAbsentValue>, true},
    {"rangeBigUint64Array", guards64::reads<RoaringBitmap64::rangeBigUint64Array>, true},
    {"sliceByRank", guards64::reads<RoaringBitmap64::sliceByRank>, true},
  };

  // These have no bitmap receiver, so readsArguments guards the operands instead. The entries that
  // take no bitmap operands are listed without a guard. The member from is not here because Init
  // defines it as the constructor itself.
  const MethodEntry staticMethods[] = {
    {"and", guards64::readsArguments<RoaringBitmap64::andStatic>, true},
    {"or", guards64::readsArguments<RoaringBitmap64::orStatic>, true},
    {"xor", guards64::readsArguments<RoaringBitmap64::xorStatic>, true},
    {"andNot", guards64::readsArguments<RoaringBitmap64::andNotStatic>, true},
    {"orMany", guards64::readsArguments<RoaringBitmap64::orManyStatic>, true},
    {"xorMany", guards64::readsArguments<RoaringBitmap64::xorManyStatic>, true},
    {"andMany", guards64::readsArguments<RoaringBitmap64::andManyStatic>, true},
    {"deserialize", RoaringBitmap64::deserializeStatic, true},
    {"deserializeAsync", RoaringBitmap64::deserializeStaticAsync, false},
    {"fromRange", RoaringBitmap64::fromRangeStatic, true},
    {"serializedSizeOf", RoaringBitmap64::serializedSizeOfStatic, true},
    {"deserializeNavigableMap", RoaringBitmap64::deserializeNavigableMapStatic, true},
    {"deserializeParallelAsync", RoaringBitmap64::deserializeParallelStaticAsync, false},
    {"view", RoaringBitmap64::viewStatic, false},
  };

  // V8 uses this mark when a debugger evaluates an expression that must not change anything:
  // functions marked as having side effects are stopped there.
  v8::SideEffectType sideEffects(const MethodEntry & method) {
    return method.sideEffectFree ? v8::SideEffectType::kHasNoSideEffect : v8::SideEffectType::kHasSideEffect;
  }

}  // namespace

// Finds the row by comparing function pointers, so it must be given the guarded callback, not the
// bare method. Static methods are not searched, and an unknown callback gives the empty string.
const char * RoaringBitmap64::memberName(v8::FunctionCallback guarded) {
  for (const MethodEntry & method : prototypeMethods) {
    if (method.callback == guarded) {
      return method.name;
    }
  }
  return "";
}

void RoaringBitmap64::Init(AddonData * addon, v8::Local<v8::Object> exports) {
  v8::Isolate * isolate = addon->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::External> data = addon->data();

  v8::Local<v8::String> className;
  if (!v8utils::internalString(isolate, messages64::className).ToLocal(&className)) {
    return;
  }
  v8::Local<v8::FunctionTemplate> ctorTemplate = v8::FunctionTemplate::New(isolate, New, data);
  // Stored because tryUnwrap recognises bitmaps by this template.
  addon->roaringBitmap64.constructorTemplate.Reset(isolate, ctorTemplate);
  ctorTemplate->SetClassName(className);

  v8::Local<v8::ObjectTemplate> instanceTemplate = ctorTemplate->InstanceTemplate();
  instanceTemplate->SetInternalFieldCount(1);
  v8::Local<v8::String> sizeName, isEmptyName;
  if (v8utils::internalString(isolate, "size").ToLocal(&sizeName)) {
    v8compat::setInstanceAccessor(instanceTemplate, sizeName, size_getter, v8::ReadOnly, v8::SideEffectType::kHasNoSideEffect);
  }
  if (v8utils::internalString(isolate, "isEmpty").ToLocal(&isEmptyName)) {
    v8compat::setInstanceAccessor(
      instanceTemplate, isEmptyName, isEmpty_getter, v8::ReadOnly, v8::SideEffectType::kHasNoSideEffect);
  }

  addValuesView(isolate, instanceTemplate);

  v8::Local<v8::ObjectTemplate> prototypeTemplate = ctorTemplate->PrototypeTemplate();
  for (const MethodEntry & method : prototypeMethods) {
    v8::HandleScope methodScope(isolate);
    v8::Local<v8::String> name;
    if (!v8utils::internalString(isolate, method.name).ToLocal(&name)) {
      continue;
    }
    // The signature makes V8 throw for a receiver not made from ctorTemplate before the callback
    // runs, which is why the methods can unwrap info.This() without a check. A null fast function
    // leaves just the ordinary callback.
    v8::Local<v8::FunctionTemplate> methodTemplate = v8::FunctionTemplate::New(isolate, method.callback, data,
      v8::Signature::New(isolate, ctorTemplate), 0, v8::ConstructorBehavior::kThrow, sideEffects(method),
      fastFunction(method.callback));
    methodTemplate->SetClassName(name);
    prototypeTemplate->Set(name, methodTemplate, v8::DontEnum);
  }
  frozenviews::addIsFrozenAccessor(isolate, ctorTemplate, RoaringBitmap64::isFrozen_getter, data);

  v8::Local<v8::Function> ctor;
  // Instantiates the template, so accessors and prototype methods have to be in place by now. What
  // follows is defined on the finished function object.
  if (!ctorTemplate->GetFunction(context).ToLocal(&ctor)) {
    return;
  }
  for (const MethodEntry & method : staticMethods) {
    v8::HandleScope methodScope(isolate);
    v8::Local<v8::String> name;
    v8::Local<v8::Function> fn;
    // The empty signature accepts any receiver, so a static method also works when called detached
    // from the class.
    if (!v8utils::internalString(isolate, method.name).ToLocal(&name) ||
        !v8::FunctionTemplate::New(isolate, method.callback, data, v8::Local<v8::Signature>(), 0,
          v8::ConstructorBehavior::kThrow, sideEffects(method))
           ->GetFunction(context)
           .ToLocal(&fn)) {
      continue;
    }
    fn->SetName(name);
    v8utils::defineHiddenField(isolate, ctor, method.name, fn);
  }
  // Calling from() is a call without new, which New turns into a construction with the same
  // argument.
  v8utils::defineHiddenField(isolate, ctor, "from", ctor);
  // The prototype's add (bitmap64.js) changes the bitmap through this one, which has a fast function, and answers
  // the receiver, which a fast function cannot. Same receiver check and guard as the native add.
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.addValue64",
    v8::FunctionTemplate::New(isolate, guards64::changes<add>, data, v8::Signature::New(isolate, ctorTemplate), 0,
      v8::ConstructorBehavior::kThrow, v8::SideEffectType::kHasSideEffect, fastAdd()));
  // The batch reader behind the iteration protocol of index.js, which takes it from here and deletes the property.
  v8::Local<v8::String> readerName;
  v8::Local<v8::Function> reader;
  if (v8utils::internalString(isolate, "_readRoaringBitmap64").ToLocal(&readerName) &&
      v8::FunctionTemplate::New(isolate, readBatch, data, v8::Local<v8::Signature>(), 3, v8::ConstructorBehavior::kThrow)
        ->GetFunction(context)
        .ToLocal(&reader)) {
    reader->SetName(readerName);
    // DontEnum alone leaves the property configurable, which the later delete in index.js depends
    // on.
    exports->DefineOwnProperty(context, readerName, reader, v8::DontEnum).FromMaybe(false);
  }
  // The asynchronous set algebra's native side (algebra_async.cpp), taken and deleted by index.js in the same way.
  v8::Local<v8::String> algebraName;
  v8::Local<v8::Function> algebra;
  if (v8utils::internalString(isolate, "_algebraRoaringBitmap64").ToLocal(&algebraName) &&
      v8::FunctionTemplate::New(isolate, algebraStaticAsync, data, v8::Local<v8::Signature>(), 4,
        v8::ConstructorBehavior::kThrow)
        ->GetFunction(context)
        .ToLocal(&algebra)) {
    algebra->SetName(algebraName);
    exports->DefineOwnProperty(context, algebraName, algebra, v8::DontEnum).FromMaybe(false);
  }
  v8utils::defineHiddenField(isolate, exports, messages64::className, ctor);
  // Set last, so an early return above leaves it empty and no half-built class is stored.
  addon->roaringBitmap64.constructor.Reset(isolate, ctor);
}
