#include <dlfcn.h>
#include <roaring/roaring.h>

#include <string>

#include "AddonData.h"
#include "AsyncWorker.h"
#include "core/engine/bitset_overrides.h"
#include "RoaringBitmap32/RoaringBitmap32.h"
#include "RoaringBitmap32BufferedIterator.h"
#include "RoaringBitmap64/RoaringBitmap64.h"

AddonData::AddonData(v8::Isolate * isolate) : isolate(isolate) {
  this->external.Reset(isolate, v8::External::New(isolate, this));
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
  this->jsTypes.reset();
  this->roaringBitmap32.reset();
  this->roaringBitmap32BufferedIterator.reset();
  this->roaringBitmap64.reset();
  this->external.Reset();
}

void AddonData::cleanupHook(void * arg) { delete static_cast<AddonData *>(arg); }

namespace {

  /**
   * What the linked CRoaring was compiled for. The library's vectorised routines exist only in builds made with
   * those instruction sets, so their presence in the loaded shared object tells.
   */
  struct InstructionSet {
    bool sse42 = false;
    bool avx2 = false;
  };

  InstructionSet linkedInstructionSet() {
    InstructionSet result;
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&roaring_bitmap_create), &info) == 0 || info.dli_fname == nullptr) {
      return result;
    }
    void * library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
      return result;
    }
    result.avx2 = dlsym(library, "bitset_extract_setbits_avx2") != nullptr;
    result.sse42 = result.avx2 || dlsym(library, "intersect_vector16") != nullptr;
    dlclose(library);
    return result;
  }

  void initTypes(const v8::FunctionCallbackInfo<v8::Value> & info) {
    v8::Isolate * isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    AddonData * addon = AddonData::from(info);
    v8::Local<v8::Value> arg = info.Length() >= 1 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
    if (arg->IsNullOrUndefined()) {
      return v8utils::throwTypeError(isolate, "_initTypes expects an object holding the JavaScript global types");
    }
    v8::Local<v8::Object> source;
    if (!arg->ToObject(isolate->GetCurrentContext()).ToLocal(&source)) {
      return;
    }
    addon->jsTypes.initJSTypes(isolate, source);
  }

  void InitModule(v8::Local<v8::Object> exports, v8::Local<v8::Context> context) {
    v8::Isolate * isolate = context->GetIsolate();
    v8::HandleScope scope(isolate);

    auto * addon = new AddonData(isolate);
    node::AddEnvironmentCleanupHook(isolate, AddonData::cleanupHook, addon);

    addon->jsTypes.initJSTypes(isolate, context->Global());

    v8utils::defineHiddenFunction(isolate, exports, "_initTypes", initTypes, addon->data());
    v8utils::defineHiddenField(isolate, exports, "default", exports);

    const InstructionSet instructionSet = linkedInstructionSet();
    const char * instructionSetName = instructionSet.avx2 ? "AVX2" : instructionSet.sse42 ? "SSE42" : "PLAIN";
    const std::string version = std::to_string(ROARING_VERSION_MAJOR) + "." + std::to_string(ROARING_VERSION_MINOR) +
                                "." + std::to_string(ROARING_VERSION_REVISION);

    v8utils::defineReadonlyField(isolate, exports, "SSE42", v8::Boolean::New(isolate, instructionSet.sse42));
    v8utils::defineReadonlyField(isolate, exports, "AVX2", v8::Boolean::New(isolate, instructionSet.avx2));
    v8::Local<v8::String> text;
    if (v8utils::internalString(isolate, instructionSetName).ToLocal(&text)) {
      v8utils::defineReadonlyField(isolate, exports, "instructionSet", text);
    }
    if (v8utils::internalString(isolate, version.c_str()).ToLocal(&text)) {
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
  }

}  // namespace

NODE_MODULE_INIT() { InitModule(exports, context); }
