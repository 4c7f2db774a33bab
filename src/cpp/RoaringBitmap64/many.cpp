// The statics over any number of inputs: orMany, xorMany and andMany, given as arguments or as one array of
// bitmaps, each one native call.
#include <algorithm>
#include <utility>

#include "../core/bitmap64/union_tree.h"
#include "RoaringBitmap64.h"
#include "guards.h"
#include "input.h"

namespace {

  /** Appends value to inputs when it is a bitmap; false after throwing. */
  bool appendInput(AddonData * addon, v8::Isolate * isolate, const char * method, v8::Local<v8::Value> value,
    bitmap64::Vector<RoaringBitmap64 *> & inputs) {
    RoaringBitmap64 * input = RoaringBitmap64::tryUnwrap(addon, value);
    if (input == nullptr) {
      input64::throwTypeError(isolate, method, messages64::bitmapsType);
      return false;
    }
    if (!guards64::readable(input)) {
      return false;
    }
    if (!inputs.push_back(input)) {
      input64::throwError(isolate, method, messages64::outOfMemory);
      return false;
    }
    return true;
  }

  /**
   * The bitmaps of f(a, b, ...) or f([a, b, ...]), each checked as it is read, so that an array whose length
   * promises more than it holds is refused at its first element that is not a bitmap. False after throwing.
   */
  bool readInputs(const FunctionInfo & info, const char * method, bitmap64::Vector<RoaringBitmap64 *> & inputs) {
    v8::Isolate * isolate = info.GetIsolate();
    AddonData * addon = AddonData::from(info);
    if (info.Length() == 1 && info[0]->IsArray()) {
      v8::Local<v8::Array> array = info[0].As<v8::Array>();
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      for (uint32_t i = 0; i < array->Length(); ++i) {
        v8::Local<v8::Value> element;
        if (!array->Get(context, i).ToLocal(&element) || !appendInput(addon, isolate, method, element, inputs)) {
          return false;
        }
      }
      return true;
    }
    for (int i = 0; i < info.Length(); ++i) {
      if (!appendInput(addon, isolate, method, info[i], inputs)) {
        return false;
      }
    }
    return true;
  }

  /** Reads the inputs, makes the result and fills it with fold(inputs, out); false from fold means out of memory. */
  template <typename Fold>
  void many(const FunctionInfo & info, const char * method, Fold fold) {
    bitmap64::Vector<RoaringBitmap64 *> inputs;
    if (!readInputs(info, method, inputs)) {
      return;
    }
    v8::Local<v8::Object> object;
    RoaringBitmap64 * record = nullptr;
    if (!RoaringBitmap64::newInstance(AddonData::from(info), object, record)) {
      return;
    }
    if (!record->change([&inputs, &fold](bitmap64::Buckets & out) { return fold(inputs, out); })) {
      return input64::throwError(info.GetIsolate(), method, messages64::outOfMemory);
    }
    info.GetReturnValue().Set(object);
  }

  template <bool (*Op)(bitmap64::Buckets &, const bitmap64::Buckets &)>
  bool foldAll(const bitmap64::Vector<RoaringBitmap64 *> & inputs, bitmap64::Buckets & out) {
    for (const RoaringBitmap64 * input : inputs) {
      if (!Op(out, input->content())) {
        return false;
      }
    }
    return true;
  }

  /** orMany over the inputs read from the arguments. */
  bool unionAll(const bitmap64::Vector<RoaringBitmap64 *> & inputs, bitmap64::Buckets & out) {
    const uint32_t n = static_cast<uint32_t>(inputs.size());
    const auto input = [&inputs](uint32_t i) -> const bitmap64::Buckets & { return inputs[i]->content(); };
    return bitmap64::unionOfMany(n, input, out);
  }

  /**
   * The intersection, from the smallest input up: each step can only shrink the partial result, so starting small
   * makes every step cheap, and once it is empty the rest are not read.
   */
  bool intersectAll(bitmap64::Vector<RoaringBitmap64 *> & inputs, bitmap64::Buckets & out) {
    if (inputs.empty()) {
      return true;
    }
    bitmap64::Vector<std::pair<uint64_t, const RoaringBitmap64 *>> bySize;
    if (!bySize.reserve(inputs.size())) {
      return false;
    }
    for (RoaringBitmap64 * input : inputs) {
      static_cast<void>(bySize.emplace_back(input->size(), input));  // within the room reserved
    }
    std::stable_sort(bySize.begin(), bySize.end(),
      [](const auto & a, const auto & b) { return a.first < b.first; });
    if (!out.copyFrom(bySize.front().second->content())) {
      return false;
    }
    for (size_t i = 1; i < bySize.size() && !out.empty(); ++i) {
      if (!bitmap64::andInPlace(out, bySize[i].second->content())) {
        return false;
      }
    }
    return true;
  }

}  // namespace

void RoaringBitmap64::orManyStatic(const FunctionInfo & info) {
  many(info, "orMany", unionAll);
}

void RoaringBitmap64::xorManyStatic(const FunctionInfo & info) {
  many(info, "xorMany", foldAll<bitmap64::xorInPlace>);
}

void RoaringBitmap64::andManyStatic(const FunctionInfo & info) {
  many(info, "andMany", intersectAll);
}
