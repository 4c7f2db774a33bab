#include <utility>

#include "AddonData.h"
#include "CallFloor.h"
#include "RoaringBitmap32/RoaringBitmap32.h"
#include "RoaringBitmap32BufferedIterator.h"
#include "RoaringBitmap64/RoaringBitmap64.h"
#include "core/engine/kernels/bitset.h"
#include "core/engine/kernels/ranks.h"
#include "core/engine/engine.h"
#include "core/portable_validation.h"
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
      // Copies of an unmarked model would go unmarked.
      addon->roaringBitmap32.model.Reset();
    }
  }

  v8::Local<v8::Value> levelValue(v8::Isolate * isolate, bitmap32::kernels::KernelLevel level) {
    v8::Local<v8::String> text;
    if (v8utils::internalString(isolate, bitmap32::kernels::levelName(level)).ToLocal(&text)) {
      return text;
    }
    return v8::Null(isolate);
  }

  /**
   * _kernels: the process's kernel level, the best one this CPU runs, the levels it runs, and the level each kernel
   * family runs (a family without code of its own for the chosen level runs its best one below it). Frozen.
   */
  void defineKernelReport(v8::Isolate * isolate, v8::Local<v8::Object> exports) {
    namespace k = bitmap32::kernels;
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> report = v8::Object::New(isolate);
    v8::Local<v8::Array> available = v8::Array::New(isolate);
    uint32_t count = 0;
    for (int i = 0; i < k::levelCount; ++i) {
      const k::KernelLevel level = static_cast<k::KernelLevel>(i);
      if (k::cpuRuns(level) && !available->Set(context, count++, levelValue(isolate, level)).FromMaybe(false)) {
        return;
      }
    }
    available->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).FromMaybe(false);
    const std::pair<const char *, v8::Local<v8::Value>> fields[] = {
      {"level", levelValue(isolate, k::chosenLevel())},
      {"best", levelValue(isolate, k::bestLevel())},
      {"available", available},
      {"bitset", levelValue(isolate, k::bitsetKernelsLevel())},
      {"extraction", levelValue(isolate, bitmap32::engine::extractionLevel())},
      {"validation", levelValue(isolate, bitmap32::validationLevel())},
      {"ranks", levelValue(isolate, k::rankLevel())},
    };
    for (const auto & [name, value] : fields) {
      v8::Local<v8::String> key;
      if (!v8utils::internalString(isolate, name).ToLocal(&key) ||
          !report->CreateDataProperty(context, key, value).FromMaybe(false)) {
        return;
      }
    }
    report->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).FromMaybe(false);
    v8utils::defineHiddenField(isolate, exports, "_kernels", report);
  }

  v8::Local<v8::Value> textOrNull(v8::Isolate * isolate, const char * text) {
    v8::Local<v8::String> value;
    if (text != nullptr && v8utils::internalString(isolate, text).ToLocal(&value)) {
      return value;
    }
    return v8::Null(isolate);
  }

  /** The names of the library routines defined again here whose bits are set in mask, frozen. */
  v8::Local<v8::Value> overrideNames(v8::Isolate * isolate, uint32_t mask) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Array> names = v8::Array::New(isolate);
    uint32_t count = 0;
    for (int i = 0; i < bitmap32::kernels::overridesDefined(); ++i) {
      if ((mask >> i) & 1) {
        if (!names->Set(context, count++, textOrNull(isolate, bitmap32::kernels::overrideName(i))).FromMaybe(false)) {
          break;
        }
      }
    }
    names->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).FromMaybe(false);
    return names;
  }

  /**
   * _bitsetOverrides: who runs the library's bitset-container routines (this copy's definitions, another copy's,
   * partly, or the library itself), at which kernel level, and which definitions the load-time probe saw reached.
   */
  void defineOverrideReport(v8::Isolate * isolate, v8::Local<v8::Object> exports) {
    namespace k = bitmap32::kernels;
    const k::OverrideReport & report = k::overrideReport();
    const char * runner = "the library";
    switch (report.runner) {
      case k::OverrideRunner::thisCopy:
        runner = "this copy";
        break;
      case k::OverrideRunner::anotherCopy:
        runner = "another copy";
        break;
      case k::OverrideRunner::partly:
        runner = "partly";
        break;
      case k::OverrideRunner::library:
        break;
    }
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> object = v8::Object::New(isolate);
    const std::pair<const char *, v8::Local<v8::Value>> fields[] = {
      {"runsOn", textOrNull(isolate, runner)},
      {"level", textOrNull(isolate, report.level)},
      {"defined", overrideNames(isolate, (1U << k::overridesDefined()) - 1)},
      {"reached", overrideNames(isolate, report.reachedHere)},
      {"reachedInAnotherCopy", overrideNames(isolate, report.reachedElsewhere)},
      {"anotherCopy", textOrNull(isolate, report.otherCopy)},
    };
    for (const auto & [name, value] : fields) {
      v8::Local<v8::String> key;
      if (!v8utils::internalString(isolate, name).ToLocal(&key) ||
          !object->CreateDataProperty(context, key, value).FromMaybe(false)) {
        return;
      }
    }
    object->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).FromMaybe(false);
    v8utils::defineHiddenField(isolate, exports, "_bitsetOverrides", object);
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
    defineKernelReport(isolate, exports);
    defineOverrideReport(isolate, exports);

    RoaringBitmap32::Init(addon, exports);
    RoaringBitmap32BufferedIterator::Init(addon, exports);
    RoaringBitmap64::Init(addon, exports);
    CallFloor_Init(addon, exports);
  }

}  // namespace

NODE_MODULE_INIT() { InitModule(exports, context); }
