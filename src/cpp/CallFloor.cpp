#include "CallFloor.h"

#include "v8utils.h"

namespace {

  void emptyHas(const v8::FunctionCallbackInfo<v8::Value> & info) {
    v8::Local<v8::Value> arg = info[0];
    if (!arg->IsUint32()) {
      return info.GetReturnValue().Set(false);
    }
    const void * record = v8utils::unwrapHolder<const void>(info.This());
    info.GetReturnValue().Set(record == nullptr);
  }

  /** emptyHas as the fast function that optimized code calls directly: the floor of a fast call. */
  bool emptyHasFast(v8::Local<v8::Object> receiver, v8::Local<v8::Value> arg, v8compat::fast::Options &) {
    if (!arg->IsUint32()) {
      return false;
    }
    const void * record = v8utils::unwrapHolder<const void>(receiver);
    return record == nullptr;
  }

}  // namespace

void CallFloor_Init(AddonData * addon, v8::Local<v8::Object> exports) {
  v8::Isolate * isolate = addon->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> className, hasName, fastHasName;
  if (!v8utils::internalString(isolate, "RoaringBitmap32CallFloor").ToLocal(&className) ||
      !v8utils::internalString(isolate, "has").ToLocal(&hasName) ||
      !v8utils::internalString(isolate, "fastHas").ToLocal(&fastHasName)) {
    return;
  }
  v8::Local<v8::FunctionTemplate> ctorTemplate = v8::FunctionTemplate::New(isolate);
  ctorTemplate->SetClassName(className);
  ctorTemplate->InstanceTemplate()->SetInternalFieldCount(1);
  v8::Local<v8::Signature> signature = v8::Signature::New(isolate, ctorTemplate);
  ctorTemplate->PrototypeTemplate()->Set(
    hasName, v8::FunctionTemplate::New(isolate, emptyHas, addon->data(), signature));
  ctorTemplate->PrototypeTemplate()->Set(fastHasName,
    v8::FunctionTemplate::New(isolate, emptyHas, addon->data(), signature, 0, v8::ConstructorBehavior::kThrow,
      v8::SideEffectType::kHasNoSideEffect, v8compat::fast::function<bool, emptyHasFast>()));
  v8::Local<v8::Function> ctor;
  v8::Local<v8::Object> instance;
  if (!ctorTemplate->GetFunction(context).ToLocal(&ctor) || !ctor->NewInstance(context).ToLocal(&instance)) {
    return;
  }
  v8compat::setInternalPointer(instance, 0, addon);
  // Under a registered symbol, so that it stays out of the module's names (it is no part of the API).
  v8::Local<v8::String> description;
  if (!v8utils::internalString(isolate, "bitmap32.callFloor").ToLocal(&description)) {
    return;
  }
  const auto attributes = static_cast<v8::PropertyAttribute>(v8::DontEnum | v8::ReadOnly | v8::DontDelete);
  // Should the definition fail, the benchmark only goes without its floor row.
  static_cast<void>(
    exports->DefineOwnProperty(context, v8::Symbol::For(isolate, description), instance, attributes).IsNothing());
}
