#include "JSTypes.h"


#include <memory>

#include "messages.h"

namespace {

  bool getObject(
    v8::Isolate * isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> source, const char * name,
    v8::Local<v8::Object> & out) {
    v8::Local<v8::String> key;
    v8::Local<v8::Value> value;
    if (!v8utils::internalString(isolate, name).ToLocal(&key) || !source->Get(context, key).ToLocal(&value)) {
      return false;
    }
    if (!value->IsObject()) {
      return false;
    }
    out = value.As<v8::Object>();
    return true;
  }

  bool getFunction(
    v8::Isolate * isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> source, const char * name,
    v8::Local<v8::Function> & out) {
    v8::Local<v8::Object> object;
    if (!getObject(isolate, context, source, name, object) || !object->IsFunction()) {
      return false;
    }
    out = object.As<v8::Function>();
    return true;
  }

  /**
   * True for this realm's own Uint32Array: a built-in function (no proxy, not bound, from no script) named
   * Uint32Array whose prototype, which on the built-in can be neither written nor redefined, is that of a
   * Uint32Array made here. The checks before the read keep user getters out of it.
   */
  bool isOwnUint32Array(v8::Isolate * isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> candidate) {
    if (!candidate->IsFunction() || candidate->IsProxy()) {
      return false;
    }
    v8::Local<v8::Function> function = candidate.As<v8::Function>();
    v8::Local<v8::String> name, prototypeKey;
    if (!function->GetBoundFunction()->IsUndefined() || function->ScriptId() != v8::UnboundScript::kNoScriptId ||
        !v8utils::internalString(isolate, "Uint32Array").ToLocal(&name) || !function->GetName()->StrictEquals(name) ||
        !v8utils::internalString(isolate, "prototype").ToLocal(&prototypeKey)) {
      return false;
    }
    v8::Local<v8::Value> prototype;
    v8::Local<v8::Uint32Array> probe = v8::Uint32Array::New(v8::ArrayBuffer::New(isolate, 0), 0, 0);
    return function->Get(context, prototypeKey).ToLocal(&prototype) && prototype->StrictEquals(v8compat::prototypeOf(probe));
  }

}  // namespace

bool JSTypes::initJSTypes(v8::Isolate * isolate, v8::Local<v8::Object> source) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();

  v8::Local<v8::Object> uint32Array, buffer, array, set;
  v8::Local<v8::Function> uint32ArrayFrom, bufferAllocUnsafe, arrayFrom;
  bool usable, uint32ArrayIsOwn = false;
  {
    // A throwing getter on the source counts as a missing entry; its exception is dropped for our own.
    v8::TryCatch tryCatch(isolate);
    usable = getObject(isolate, context, source, "Uint32Array", uint32Array) &&
             getFunction(isolate, context, uint32Array, "from", uint32ArrayFrom) &&
             getObject(isolate, context, source, "Buffer", buffer) &&
             getFunction(isolate, context, buffer, "allocUnsafe", bufferAllocUnsafe) &&
             getObject(isolate, context, source, "Array", array) &&
             getFunction(isolate, context, array, "from", arrayFrom) &&
             getObject(isolate, context, source, "Set", set);
    uint32ArrayIsOwn = usable && isOwnUint32Array(isolate, context, uint32Array);
  }
  if (!usable) {
    v8utils::throwTypeError(isolate,
      messages::initTypesExpectsTypes);
    return false;
  }

  this->Uint32Array.Reset(isolate, uint32Array);
  this->Uint32Array_from.Reset(isolate, uint32ArrayFrom);
  this->Buffer.Reset(isolate, buffer);
  this->Buffer_allocUnsafe.Reset(isolate, bufferAllocUnsafe);
  this->Array.Reset(isolate, array);
  this->Array_from.Reset(isolate, arrayFrom);
  this->Set.Reset(isolate, set);
  this->uint32ArrayIsOwn = uint32ArrayIsOwn;
  return true;
}

v8::Local<v8::Value> JSTypes::bufferAllocUnsafe(v8::Isolate * isolate, size_t size) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Value> argv[1] = {v8::Number::New(isolate, static_cast<double>(size))};
  v8::Local<v8::Value> result;
  if (!this->Buffer_allocUnsafe.Get(isolate)
         ->Call(isolate->GetCurrentContext(), this->Buffer.Get(isolate), 1, argv)
         .ToLocal(&result)) {
    v8utils::throwTypeError(isolate, messages::bufferAllocationFailed);
    return scope.Escape(v8::Null(isolate));
  }
  return scope.Escape(result);
}

namespace {

  /** new constructor(argument): [[Construct]] gives an object whenever it does not throw. */
  v8::MaybeLocal<v8::Object> construct(
    v8::Isolate * isolate, const v8::Global<v8::Object> & constructor, v8::Local<v8::Value> argument) {
    v8::Local<v8::Value> argv[1] = {argument};
    v8::Local<v8::Value> made;
    if (!constructor.Get(isolate)->CallAsConstructor(isolate->GetCurrentContext(), 1, argv).ToLocal(&made) ||
        !made->IsObject()) {
      return v8::MaybeLocal<v8::Object>();
    }
    return made.As<v8::Object>();
  }

}  // namespace

v8::MaybeLocal<v8::Object> JSTypes::newUint32Array(v8::Isolate * isolate, v8::Local<v8::Value> length) {
  return construct(isolate, this->Uint32Array, length);
}


v8::MaybeLocal<v8::Object> JSTypes::newUint32ArrayToFill(
  v8::Isolate * isolate, uint64_t length, v8utils::TypedArrayContent<uint32_t> & content) {
  // The constructor zero-fills every array it makes, which on a large result costs about as much as writing the
  // values. It runs no user code, so while it is the cached one the same array can be made here, unzeroed.
  if (this->uint32ArrayIsOwn && length != 0 && length <= 0xFFFFFFFFULL) {
    std::unique_ptr<v8::BackingStore> made =
      v8compat::newUnzeroedStore(isolate, static_cast<size_t>(length) * sizeof(uint32_t));
    if (made) {
      void * data = made->Data();
      v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, std::shared_ptr<v8::BackingStore>(std::move(made)));
      v8::Local<v8::Uint32Array> array = v8::Uint32Array::New(buffer, 0, static_cast<size_t>(length));
      content.data = static_cast<uint32_t *>(data);
      content.length = length;
      return array;
    }
    // Out of memory, or no unzeroed stores on this Node.js: the constructor answers as it would have.
  }
  v8::Local<v8::Object> array;
  if (!this->newUint32Array(isolate, v8::Number::New(isolate, static_cast<double>(length))).ToLocal(&array)) {
    content.reset();
    return v8::MaybeLocal<v8::Object>();
  }
  if (array->IsUint32Array()) {
    content.setView(array.As<v8::Uint32Array>());
  } else {
    content.reset();
  }
  return array;
}

v8::MaybeLocal<v8::Object> JSTypes::newSet(v8::Isolate * isolate, v8::Local<v8::Value> values) {
  return construct(isolate, this->Set, values);
}

v8::MaybeLocal<v8::Value> JSTypes::uint32ArrayFrom(v8::Isolate * isolate, v8::Local<v8::Value> value) {
  v8::Local<v8::Value> argv[1] = {value};
  return this->Uint32Array_from.Get(isolate)->Call(
    isolate->GetCurrentContext(), this->Uint32Array.Get(isolate), 1, argv);
}

void JSTypes::reset() {
  this->uint32ArrayIsOwn = false;
  this->Uint32Array.Reset();
  this->Uint32Array_from.Reset();
  this->Buffer.Reset();
  this->Buffer_allocUnsafe.Reset();
  this->Array.Reset();
  this->Array_from.Reset();
  this->Set.Reset();
}
