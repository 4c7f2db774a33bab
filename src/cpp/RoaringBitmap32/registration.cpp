// The class as JavaScript sees it: the methods, in their registration order, each through the guard that checks
// a frozen view before the method reads it or refuses a frozen receiver before it changes it (guards.h).
#include "../FrozenViews.h"
#include "../messages.h"
#include "RoaringBitmap32.h"
#include "guards.h"

namespace {

  // One row of the two tables below, which Init turns into JavaScript functions. readsOnly
  // defaults to false, so a row that leaves it out is registered as having side effects;
  // forgetting it costs a debugger preview, while setting it wrongly would let a preview change
  // state. Only the prototype loop consults it.
  struct MethodEntry {
    // Points at a string literal, so memberName can hand it out without copying or freeing.
    const char * name;
    // Serves as a key as well as an entry point: Init passes the same pointer to fastFunction, and
    // memberName compares against it. Code that looks a method up must name the same guard
    // instantiation as the row.
    v8::FunctionCallback callback;
    // Reads the bitmap and calls no JavaScript: registered side-effect free, so that debugger and REPL previews
    // evaluate it as they do Set.prototype.has.
    bool readsOnly = false;
  };

  // Lets a row say readsOnly instead of a bare true. Not every row guarded by reads carries it:
  // toArray calls the cached Array.from and serialize calls a replaceable Buffer.allocUnsafe, so
  // both can run JavaScript and keep the default.
  constexpr bool readsOnly = true;

  // Registration order is part of the class's observable shape.
  const MethodEntry prototypeMethods[] = {
    {"minimum", guards::reads<RoaringBitmap32::minimum>, readsOnly},
    {"maximum", guards::reads<RoaringBitmap32::maximum>, readsOnly},
    {"contains", guards::reads<RoaringBitmap32::has>, readsOnly},
    {"has", guards::reads<RoaringBitmap32::has>, readsOnly},
    {"copyFrom", guards::changes<RoaringBitmap32::copyFrom>},
    {"add", guards::changes<RoaringBitmap32::add>},
    {"tryAdd", guards::changes<RoaringBitmap32::tryAdd>},
    {"addMany", guards::changes<RoaringBitmap32::addMany>},
    {"remove", guards::changes<RoaringBitmap32::remove>},
    {"removeMany", guards::changes<RoaringBitmap32::removeMany>},
    {"delete", guards::changes<RoaringBitmap32::removeChecked>},
    {"clear", guards::changes<RoaringBitmap32::clear>},
    {"orInPlace", guards::changes<RoaringBitmap32::addMany, 1>},
    {"andNotInPlace", guards::changes<RoaringBitmap32::removeMany, 1>},
    {"andInPlace", guards::changes<RoaringBitmap32::andInPlace>},
    {"xorInPlace", guards::changes<RoaringBitmap32::xorInPlace>},
    {"isSubset", guards::reads<RoaringBitmap32::isSubset>, readsOnly},
    {"isStrictSubset", guards::reads<RoaringBitmap32::isStrictSubset>, readsOnly},
    {"isEqual", guards::reads<RoaringBitmap32::isEqual>, readsOnly},
    {"intersects", guards::reads<RoaringBitmap32::intersects>, readsOnly},
    {"andCardinality", guards::reads<RoaringBitmap32::andCardinality>, readsOnly},
    {"orCardinality", guards::reads<RoaringBitmap32::orCardinality>, readsOnly},
    {"andNotCardinality", guards::reads<RoaringBitmap32::andNotCardinality>, readsOnly},
    {"xorCardinality", guards::reads<RoaringBitmap32::xorCardinality>, readsOnly},
    {"jaccardIndex", guards::reads<RoaringBitmap32::jaccardIndex>, readsOnly},
    {"removeRunCompression", guards::changes<RoaringBitmap32::removeRunCompression>},
    {"runOptimize", guards::changes<RoaringBitmap32::runOptimize>},
    {"shrinkToFit", guards::changes<RoaringBitmap32::shrinkToFit>},
    {"rank", guards::reads<RoaringBitmap32::rank>, readsOnly},
    {"select", guards::reads<RoaringBitmap32::select>, readsOnly},
    {"toUint32Array", guards::reads<RoaringBitmap32::toUint32Array>},
    {"toArray", guards::reads<RoaringBitmap32::toArray>},
    {"toSet", guards::reads<RoaringBitmap32::toSet>},
    {"toJSON", guards::reads<RoaringBitmap32::toArray>},
    {"getSerializationSizeInBytes", guards::reads<RoaringBitmap32::getSerializationSizeInBytes>, readsOnly},
    {"serialize", guards::reads<RoaringBitmap32::serialize>},
    {"deserialize", guards::changes<RoaringBitmap32::deserialize>},
    {"clone", guards::reads<RoaringBitmap32::clone>},
    {"toString", guards::reads<RoaringBitmap32::toString>, readsOnly},
    {"contentToString", guards::reads<RoaringBitmap32::contentToString>, readsOnly},
    {"statistics", guards::reads<RoaringBitmap32::statistics>, readsOnly},
    {"containsRange", guards::reads<RoaringBitmap32::hasRange>, readsOnly},
    {"hasRange", guards::reads<RoaringBitmap32::hasRange>, readsOnly},
    {"rangeCardinality", guards::reads<RoaringBitmap32::rangeCardinality>, readsOnly},
    {"flipRange", guards::changes<RoaringBitmap32::flipRange>},
    {"addRange", guards::changes<RoaringBitmap32::addRange>},
    {"removeRange", guards::changes<RoaringBitmap32::removeRange>},
    {"union", guards::reads<RoaringBitmap32::unionWithBitmap>},
    {"intersection", guards::reads<RoaringBitmap32::intersectionWithBitmap>},
    {"difference", guards::reads<RoaringBitmap32::differenceWithBitmap>},
    {"symmetricDifference", guards::reads<RoaringBitmap32::symmetricDifferenceWithBitmap>},
    {"isSubsetOf", guards::reads<RoaringBitmap32::isSubsetOfBitmap>, readsOnly},
    {"isSupersetOf", guards::reads<RoaringBitmap32::isSupersetOfBitmap>, readsOnly},
    {"isDisjointFrom", guards::reads<RoaringBitmap32::isDisjointFromBitmap>, readsOnly},
    {"nextValue", guards::reads<RoaringBitmap32::nextValue>, readsOnly},
    {"previousValue", guards::reads<RoaringBitmap32::previousValue>, readsOnly},
    {"nextAbsentValue", guards::reads<RoaringBitmap32::nextAbsentValue>, readsOnly},
    {"previousAbsentValue", guards::reads<RoaringBitmap32::previousAbsentValue>, readsOnly},
    {"rangeUint32Array", guards::reads<RoaringBitmap32::rangeUint32Array>},
    {"sliceByRank", guards::reads<RoaringBitmap32::sliceByRank>},
    {"serializeInto", guards::reads<RoaringBitmap32::serializeInto>},
  };

  // Functions placed on the constructor itself, in this order. No row sets readsOnly, and the loop
  // in Init would not look at it: statics are created with V8's default, which assumes side
  // effects.
  const MethodEntry staticMethods[] = {
    {"fromRange", guards::readsArguments<RoaringBitmap32::fromRangeStatic>},
    {"fromArrayAsync", guards::readsArguments<RoaringBitmap32::fromArrayStaticAsync>},
    {"deserialize", guards::readsArguments<RoaringBitmap32::deserializeStatic>},
    {"deserializeAsync", guards::readsArguments<RoaringBitmap32::deserializeStaticAsync>},
    {"deserializeParallelAsync", guards::readsArguments<RoaringBitmap32::deserializeParallelStaticAsync>},
    {"and", guards::readsArguments<RoaringBitmap32::andStatic>},
    {"or", guards::readsArguments<RoaringBitmap32::orStatic>},
    {"xor", guards::readsArguments<RoaringBitmap32::xorStatic>},
    {"andNot", guards::readsArguments<RoaringBitmap32::andNotStatic>},
    {"orMany", guards::readsArguments<RoaringBitmap32::orManyStatic>},
    {"xorMany", guards::readsArguments<RoaringBitmap32::xorManyStatic>},
    {"swap", guards::readsArguments<RoaringBitmap32::swapStatic>},
    {"serializedSizeOf", guards::readsArguments<RoaringBitmap32::serializedSizeOfStatic>},
    {"andMany", guards::readsArguments<RoaringBitmap32::andManyStatic>},
    {"view", RoaringBitmap32::viewStatic},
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

// Finds the JavaScript name of a prototype method from its guarded callback by a linear search on
// pointer equality. Where rows share a callback the first one wins: has answers "contains",
// hasRange answers "containsRange" and toJSON answers "toArray". Reordering such rows therefore
// changes the name returned as well as the property order.
const char * RoaringBitmap32::memberName(v8::FunctionCallback guarded) {
  for (const MethodEntry & method : prototypeMethods) {
    if (method.callback == guarded) {
      return method.name;
    }
  }
  // A callback that is not in the prototype table, such as that of a static, gives an empty string
  // and never null, so the result can be used as a C string without a test.
  return "";
}

// Builds the class in two stages. Instance accessors and prototype methods go onto templates,
// which must be complete before GetFunction instantiates them; statics, self references and
// exports need the resulting function and come after. Failing to create the class name or the
// constructor returns early with nothing exported, while a single member that fails is left out
// and the rest go on.
void RoaringBitmap32::Init(AddonData * addon, v8::Local<v8::Object> exports) {
  v8::Isolate * isolate = addon->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The same External is attached to the constructor, the methods and the statics, tying each
  // function to this addon's data without a process-wide variable.
  v8::Local<v8::External> data = addon->data();

  v8::Local<v8::String> className;
  if (!v8utils::internalString(isolate, "RoaringBitmap32").ToLocal(&className)) {
    return;
  }

  v8::Local<v8::FunctionTemplate> ctorTemplate = v8::FunctionTemplate::New(isolate, New, data);
  // The stored handle refers to the template itself, so what is added to it further down is seen
  // through this handle too.
  addon->roaringBitmap32.constructorTemplate.Reset(isolate, ctorTemplate);
  ctorTemplate->SetClassName(className);

  v8::Local<v8::ObjectTemplate> instanceTemplate = ctorTemplate->InstanceTemplate();
  // Reserves one slot per instance that JavaScript cannot see. The count belongs to the template
  // and has to be set before the first instance is made.
  instanceTemplate->SetInternalFieldCount(1);

  // The engine lists instance-template accessors in the reverse of the order they are added; size is added first
  // so that instances list isEmpty and then size.
  v8::Local<v8::String> isEmptyName, sizeName;
  if (v8utils::internalString(isolate, "size").ToLocal(&sizeName)) {
    // Declared as having a side effect, unlike minimum or has, so an evaluation that must be free
    // of side effects stops at this getter instead of running it.
    v8compat::setInstanceAccessor(instanceTemplate, sizeName, size_getter, v8::ReadOnly, v8::SideEffectType::kHasSideEffect);
  }
  if (v8utils::internalString(isolate, "isEmpty").ToLocal(&isEmptyName)) {
    v8compat::setInstanceAccessor(
      instanceTemplate, isEmptyName, isEmpty_getter, v8::ReadOnly, v8::SideEffectType::kHasSideEffect);
  }

  addValuesView(isolate, instanceTemplate);

  v8::Local<v8::ObjectTemplate> prototypeTemplate = ctorTemplate->PrototypeTemplate();
  for (const MethodEntry & method : prototypeMethods) {
    // Frees the round's handles at once, so they do not pile up over the whole table; the
    // prototype template keeps the method template alive.
    v8::HandleScope methodScope(isolate);
    // V8 checks the receiver against this signature before the callback runs: minimum.call({})
    // throws a TypeError and never reaches unwrapThis. Without it a method could be entered with
    // an object that has no bitmap behind it.
    v8::Local<v8::Signature> signature = v8::Signature::New(isolate, ctorTemplate);
    // A method is not a constructor: `new bitmap.add()` throws, as it does for the methods of built-in classes.
    v8::Local<v8::FunctionTemplate> methodTemplate = v8::FunctionTemplate::New(isolate, method.callback, data,
      signature, 0, v8::ConstructorBehavior::kThrow,
      method.readsOnly ? v8::SideEffectType::kHasNoSideEffect : v8::SideEffectType::kHasSideEffect,
      fastFunction(method.callback));
    v8::Local<v8::String> name;
    if (!v8utils::internalString(isolate, method.name).ToLocal(&name)) {
      continue;
    }
    // Becomes the function's own name property. Each row gets its own template, so contains and
    // has are distinct functions with their own names although they share a callback.
    methodTemplate->SetClassName(name);
    // Set without attributes, the property stays writable and configurable, which lets the
    // JavaScript layer put its own add over the native one.
    prototypeTemplate->Set(name, methodTemplate);
  }

  frozenviews::addIsFrozenAccessor(isolate, ctorTemplate, RoaringBitmap32::isFrozen_getter, data);

  v8::Local<v8::Function> ctor;
  // From here on the templates count as finished, since V8 does not support changing one after it
  // has been instantiated. Anything added later has to go onto ctor directly.
  if (!ctorTemplate->GetFunction(context).ToLocal(&ctor)) {
    return;
  }

  // Statics get no signature, so V8 accepts any receiver and a detached fromRange can still be
  // called; it reaches the addon through the callback data, not through this.
  for (const MethodEntry & method : staticMethods) {
    v8::HandleScope methodScope(isolate);
    v8::Local<v8::String> name;
    v8::Local<v8::Function> fn;
    // The name is tested first, and the function is created only when the name exists. Either
    // failure skips this row alone.
    if (!v8utils::internalString(isolate, method.name).ToLocal(&name) ||
        !v8::FunctionTemplate::New(isolate, method.callback, data)->GetFunction(context).ToLocal(&fn)) {
      continue;
    }
    // The template was given no class name, so the function would otherwise report an empty name.
    fn->SetName(name);
    // Defines an own property without running setters. FromMaybe(false) consumes the result, so a
    // refused definition does not stop the loop.
    ctor->CreateDataProperty(context, name, fn).FromMaybe(false);
  }

  v8::Local<v8::String> fromName;
  if (v8utils::internalString(isolate, "from").ToLocal(&fromName)) {
    // No separate function stands behind from: it is the constructor, so
    // RoaringBitmap32.from(values) enters New as a plain call, without new. New has to keep
    // accepting both ways of being called.
    ctor->CreateDataProperty(context, fromName, ctor).FromMaybe(false);
  }
  // The class refers to itself under these two names, so code that picks a default or a named
  // export off the class gets the same constructor.
  v8utils::defineHiddenField(isolate, ctor, "default", ctor);
  v8utils::defineHiddenField(isolate, ctor, "RoaringBitmap32", ctor);

  exports->CreateDataProperty(context, className, ctor).FromMaybe(false);
  // The JavaScript layer's ranged and reverse iterators read through these; registered symbols keep them out of
  // the exports' names.
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.rangeWalkVersion", guards::readsArguments<rangeWalkVersion>, data);
  // The string is the key by which the JavaScript layer finds the function; renaming it here means
  // renaming it there.
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.readRangeBatch", guards::readsArguments<readRangeBatch>, data);
  // The prototype's add (index.js) changes the bitmap through this one and answers the receiver: the change has a
  // fast function, which cannot answer an object. Same receiver check and guard as the native add.
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.addValue",
    v8::FunctionTemplate::New(isolate, guards::changes<add>, data, v8::Signature::New(isolate, ctorTemplate), 0,
      v8::ConstructorBehavior::kThrow, v8::SideEffectType::kHasSideEffect, fastAdd()));
  // RoaringBitmap32File (index.js) reads its mapping through these.
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.mapFile", mapFile, data);
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.fileView", fileView, data);
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.fileViews", fileViews, data);
  v8utils::defineSymbolFunction(isolate, exports, "bitmap32.fileClose", fileClose, data);

  // Stored last, so a filled handle means that registration ran to its end; after an early return
  // it stays unset, although the template handle may already be filled.
  addon->roaringBitmap32.constructor.Reset(isolate, ctor);
}
