#include "AddonData.h"
#include "CallFloor.h"
#include "RoaringBitmap32/RoaringBitmap32.h"
#include "RoaringBitmap32BufferedIterator.h"
#include "RoaringBitmap64/RoaringBitmap64.h"
#include "core/engine/engine.h"
#include "messages.h"

namespace {

  void initTypes(const v8::FunctionCallbackInfo<v8::Value> & info) {
    v8::Isolate * isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    AddonData * addon = AddonData::from(info);
    v8::Local<v8::Value> arg = info.Length() >= 1 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
    if (arg->IsNullOrUndefined()) {
      return v8utils::throwTypeError(isolate, messages::initTypesExpectsObject);
    }
    v8::Local<v8::Object> source;
    if (!arg->ToObject(isolate->GetCurrentContext()).ToLocal(&source)) {
      return;
    }
    addon->jsTypes.initJSTypes(isolate, source);
  }

  /**
   * Node 22 on clones an object of an addon as a plain object of its own properties, which would give a bitmap
   * without its values; the JavaScript layer hands over Node's markAsUncloneable there, and every later wrapper is
   * marked with it. Taken once: the JavaScript layer calls this first, as it loads.
   */
  void refuseCloningWith(const v8::FunctionCallbackInfo<v8::Value> & info) {
    AddonData * addon = AddonData::from(info);
    if (addon->cloneRefusal.IsEmpty() && info.Length() >= 1 && info[0]->IsFunction()) {
      addon->cloneRefusal.Reset(info.GetIsolate(), info[0].As<v8::Function>());
    }
  }

  void InitModule(v8::Local<v8::Object> exports, v8::Local<v8::Context> context) {
    v8::Isolate * isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);

    AddonData * addon = AddonData::create(isolate);
    if (addon == nullptr) {
      return v8utils::throwError(isolate, messages::addonDataFailed);
    }

    addon->jsTypes.initJSTypes(isolate, context->Global());

    v8utils::defineHiddenFunction(isolate, exports, "_initTypes", initTypes, addon->data());
    v8utils::defineSymbolFunction(isolate, exports, "bitmap32.refuseCloningWith", refuseCloningWith, addon->data());
    v8utils::defineHiddenField(isolate, exports, "default", exports);

    const bitmap32::engine::InstructionSet instructionSet = bitmap32::engine::linkedInstructionSet();

    v8utils::defineReadonlyField(isolate, exports, "SSE42", v8::Boolean::New(isolate, instructionSet.sse42));
    v8utils::defineReadonlyField(isolate, exports, "AVX2", v8::Boolean::New(isolate, instructionSet.avx2));
    v8::Local<v8::String> text;
    if (v8utils::internalString(isolate, instructionSet.name()).ToLocal(&text)) {
      v8utils::defineReadonlyField(isolate, exports, "instructionSet", text);
    }
    if (v8utils::internalString(isolate, bitmap32::engine::versionText()).ToLocal(&text)) {
      v8utils::defineReadonlyField(isolate, exports, "CRoaringVersion", text);
    }

    // Which kernels the library's bitset routines run on, null where it runs its own; checked here, at load time.
    const char * bitsetKernels = bitmap32::kernels::libraryBitsetKernels();
    v8::Local<v8::Value> bitsetKernelsValue = v8::Null(isolate);
    if (bitsetKernels != nullptr && v8utils::internalString(isolate, bitsetKernels).ToLocal(&text)) {
      bitsetKernelsValue = text;
    }
    v8utils::defineHiddenField(isolate, exports, "_bitsetKernels", bitsetKernelsValue);

    RoaringBitmap32::Init(addon, exports);
    RoaringBitmap32BufferedIterator::Init(addon, exports);
    RoaringBitmap64::Init(addon, exports);
    CallFloor_Init(addon, exports);
  }

}  // namespace

NODE_MODULE_INIT() { InitModule(exports, context); }
