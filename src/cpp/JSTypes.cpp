#include "JSTypes.h"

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

}  // namespace

bool JSTypes::initJSTypes(v8::Isolate * isolate, v8::Local<v8::Object> source) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();

  v8::Local<v8::Function> uint32Array, uint32ArrayFrom, buffer, bufferAllocUnsafe, array, arrayFrom, set;
  bool usable;
  {
    // A throwing getter on the source counts as a missing entry; its exception is dropped for our own.
    v8::TryCatch tryCatch(isolate);
    usable = getFunction(isolate, context, source, "Uint32Array", uint32Array) &&
             getFunction(isolate, context, uint32Array, "from", uint32ArrayFrom) &&
             getFunction(isolate, context, source, "Buffer", buffer) &&
             getFunction(isolate, context, buffer, "allocUnsafe", bufferAllocUnsafe) &&
             getFunction(isolate, context, source, "Array", array) &&
             getFunction(isolate, context, array, "from", arrayFrom) &&
             getFunction(isolate, context, source, "Set", set);
  }
  if (!usable) {
    v8utils::throwTypeError(isolate,
      messages::initTypesExpectsTypes);
    return false;
  }

  this->Uint32Array.Reset(isolate, uint32Array);
  this->Uint32Array_ctor.Reset(isolate, uint32Array);
  this->Uint32Array_from.Reset(isolate, uint32ArrayFrom);
  this->Buffer.Reset(isolate, buffer);
  this->Buffer_allocUnsafe.Reset(isolate, bufferAllocUnsafe);
  this->Array.Reset(isolate, array);
  this->Array_from.Reset(isolate, arrayFrom);
  this->Set.Reset(isolate, set);
  this->Set_ctor.Reset(isolate, set);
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

v8::MaybeLocal<v8::Value> JSTypes::uint32ArrayFrom(v8::Isolate * isolate, v8::Local<v8::Value> value) {
  v8::Local<v8::Value> argv[1] = {value};
  return this->Uint32Array_from.Get(isolate)->Call(
    isolate->GetCurrentContext(), this->Uint32Array.Get(isolate), 1, argv);
}

void JSTypes::reset() {
  this->Uint32Array.Reset();
  this->Uint32Array_ctor.Reset();
  this->Uint32Array_from.Reset();
  this->Buffer.Reset();
  this->Buffer_allocUnsafe.Reset();
  this->Array.Reset();
  this->Array_from.Reset();
  this->Set.Reset();
  this->Set_ctor.Reset();
}
