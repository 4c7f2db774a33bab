// deserializeParallelAsync: many portable 64-bit images decoded on the thread pool, one task per processor at most,
// into an array of new RoaringBitmap64 in the same order.
#include <memory>
#include <new>
#include <utility>

#include "../async/HeldView.h"
#include "../async/ParallelAsyncWorker.h"
#include "../core/bitmap64/codec.h"
#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  // As for RoaringBitmap32: the longest array a job takes.
  constexpr uint32_t maxElements = 0x1FFFFFF;

  // One array element's slot: the input held for the pool, and the buckets decoded from it. A slot
  // is used by the task of its own index alone, so tasks share no output and need no lock.
  struct Item {
    HeldView<unsigned char> bytes;  // empty for a null or undefined element: an empty bitmap
    bitmap64::Buckets decoded;

    ~Item() { this->bytes.reset(); }
  };

  class DeserializeParallelWorker final : public v8utils::ParallelAsyncWorker {
   public:
    std::unique_ptr<Item[]> items;

    explicit DeserializeParallelWorker(AddonData * addon) : v8utils::ParallelAsyncWorker(addon) {}

   protected:
    void parallelWork(uint32_t index) override {
      Item & item = this->items[index];
      const v8utils::TypedArrayContent<unsigned char> & content = item.bytes.content;
      // An element that was never captured leaves its slot's buckets as constructed, and done()
      // still makes a bitmap of them, so positions do not shift.
      if (item.bytes.input.IsEmpty()) {
        return;
      }
      const bitmap64::DecodeResult result =
        bitmap64::deserialize(content.data, static_cast<size_t>(content.length), item.decoded);
      // The error goes to the worker, not to the item, so its message cannot tell which index
      // failed.
      if (result != bitmap64::DecodeResult::ok) {
        this->setError(result == bitmap64::DecodeResult::outOfMemory ? messages64::parallelOutOfMemory
                                                                      : messages64::parallelInvalidImage);
      }
    }

    v8::Local<v8::Value> done() override {
      v8::Isolate * isolate = this->isolate;
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      v8::Local<v8::Array> result = v8::Array::New(isolate, static_cast<int>(this->loopCount));
      for (uint32_t i = 0; i < this->loopCount; ++i) {
        // A scope per element frees its handles each round; otherwise they would pile up over
        // millions of elements. The result array's handle lies outside and survives.
        v8::HandleScope scope(isolate);
        v8::Local<v8::Object> object;
        RoaringBitmap64 * record = nullptr;
        if (!RoaringBitmap64::newInstance(this->addon, object, record)) {
          return v8::Local<v8::Value>();
        }
        // The buckets are moved, not copied, which leaves the slot spent: done() can build the
        // result only once.
        record->replace(std::move(this->items[i].decoded));
        // An own element, as an array literal makes: a setter on Array.prototype cannot take it.
        if (!result->CreateDataProperty(context, i, object).FromMaybe(false)) {
          return v8::Local<v8::Value>();
        }
      }
      return result;
    }
  };

  // The three one-byte element types hold the same raw bytes. A Node.js Buffer passes as a
  // Uint8Array; an ArrayBuffer or a DataView does not.
  bool isByteArray(v8::Local<v8::Value> value) {
    return value->IsUint8Array() || value->IsInt8Array() || value->IsUint8ClampedArray();
  }

}  // namespace

void RoaringBitmap64::deserializeParallelStaticAsync(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  const char * method = "deserializeParallelAsync";
  if (!info[0]->IsArray()) {
    return input64::throwTypeError(isolate, method, messages64::parallelArrayType);
  }
  v8::Local<v8::Array> array = info[0].As<v8::Array>();
  const uint32_t length = array->Length();
  // Refused before anything is allocated per element. The limit, 33554431, also keeps the cast to
  // int in done() in range.
  if (length > maxElements) {
    return input64::throwRangeError(isolate, method, messages64::parallelArrayTooLong);
  }
  std::unique_ptr<DeserializeParallelWorker> worker(new (std::nothrow) DeserializeParallelWorker(AddonData::from(info)));
  // An empty array leaves items null, which no loop indexes, since loopCount is then 0.
  if (!worker || (length != 0 && !(worker->items = std::unique_ptr<Item[]>(new (std::nothrow) Item[length])))) {
    return input64::throwError(isolate, method, messages64::outOfMemory);
  }
  worker->loopCount = length;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  for (uint32_t i = 0; i < length; ++i) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> element;
    // Reading an element can run a getter that throws; that exception is already pending, so no
    // other is thrown over it.
    if (!array->Get(context, i).ToLocal(&element)) {
      return;
    }
    // A hole reads as undefined, so [a, , b] gives three bitmaps, the middle one empty.
    if (!element->IsNullOrUndefined() && !(isByteArray(element) && worker->items[i].bytes.capture(isolate, element))) {
      return input64::throwTypeError(isolate, method, messages64::parallelElementType);
    }
  }
  if (info.Length() >= 2 && !info[1]->IsUndefined() && !worker->setCallback(info[1])) {
    return input64::throwTypeError(isolate, method, messages64::callbackType);
  }
  // The worker's ownership passes to run(), so nothing here may touch it afterwards.
  v8::Local<v8::Value> result = v8utils::AsyncWorker::run(std::move(worker));
  if (!result.IsEmpty()) {
    info.GetReturnValue().Set(result);
  }
}
