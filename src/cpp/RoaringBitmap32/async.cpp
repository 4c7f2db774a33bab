// Asynchronous factories: bitmaps decoded or built on the thread pool, delivered through a callback or a Promise.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "../async/HeldView.h"
#include "../async/AsyncWorker.h"
#include "../async/ParallelAsyncWorker.h"
#include "../messages.h"
#include "RoaringBitmap32.h"

namespace {

  // Accepts the three typed arrays with one-byte elements. A Node.js Buffer passes too, being a
  // Uint8Array; an ArrayBuffer or a DataView does not.
  bool isByteArray(v8::Local<v8::Value> value) {
    return value->IsUint8Array() || value->IsInt8Array() || value->IsUint8ClampedArray();
  }

  /**
   * Moves bitmap into a new RoaringBitmap32; when no object can be made, bitmap keeps its content (its owner frees
   * it). Its size was measured on the pool thread that built it, while its containers were still in that core's
   * caches.
   */
  v8::MaybeLocal<v8::Object> wrapBitmap(AddonData * addon, bitmap32::engine::Bitmap & bitmap, int64_t storageBytes) {
    v8::Local<v8::Object> object;
    RoaringBitmap32 * record = nullptr;
    if (RoaringBitmap32::newInstance(addon).ToLocal(&object)) {
      record = RoaringBitmap32::unwrap(object);
    }
    // Covers both a failed construction and an object that unwraps to nothing. Nothing has been
    // moved out of bitmap yet, which is what lets the owner still free it.
    if (record == nullptr) {
      return v8::MaybeLocal<v8::Object>();
    }
    // The move comes last, once no step that could fail is left before it.
    record->replaceContent(std::move(bitmap), storageBytes);
    return object;
  }

  /** Reads the portable flag and the callback: (x, callback, portable) or (x, portable, callback). */
  void readFlagAndCallback(const FunctionInfo & info, v8utils::AsyncWorker & worker, bool & portable) {
    // A function in second place decides the order. (x, cb, true) and (x, true, cb) both give
    // portable = true with cb as callback, and (x, true) sets the flag alone. IsTrue takes only
    // the boolean true, so 1 or "yes" count as false.
    if (info.Length() >= 2 && info[1]->IsFunction()) {
      worker.setCallback(info[1]);
      portable = info.Length() >= 3 && info[2]->IsTrue();
    } else {
      portable = info.Length() >= 2 && info[1]->IsTrue();
      if (info.Length() >= 3) {
        worker.setCallback(info[2]);
      }
    }
  }

  /** Base of the jobs that produce one bitmap. */
  class RoaringBitmap32FactoryAsyncWorker : public v8utils::AsyncWorker {
   public:
    // Filled by work() and emptied by done(), which moves it into the JavaScript object. If that
    // fails it stays here and is freed with the worker.
    bitmap32::engine::Bitmap bitmap;
    int64_t storageBytes = 0;

    explicit RoaringBitmap32FactoryAsyncWorker(AddonData * addon) : v8utils::AsyncWorker(addon) {}

   protected:
    v8::Local<v8::Value> done() override {
      v8::Local<v8::Object> object;
      if (!wrapBitmap(this->addon, this->bitmap, this->storageBytes).ToLocal(&object)) {
        return v8::Local<v8::Value>();
      }
      return object;
    }
  };

  class DeserializeWorker final : public RoaringBitmap32FactoryAsyncWorker {
   public:
    HeldView<unsigned char> bytes;
    bool portable = false;

    explicit DeserializeWorker(AddonData * addon) : RoaringBitmap32FactoryAsyncWorker(addon) {}

    // The view is held as long as the worker lives, so it covers work(), and it is also let go
    // when the factory returns early and its unique_ptr drops the worker.
    ~DeserializeWorker() override { this->bytes.reset(); }

   protected:
    void work() override {
      // doDeserialize reports failure through a message and success through null; the size is
      // measured only after success.
      const char * error = RoaringBitmap32::doDeserialize(this->bytes.content, this->portable, this->bitmap);
      if (error != nullptr) {
        this->setError(error);
        return;
      }
      this->storageBytes = RoaringBitmap32::storageBytes(this->bitmap);
    }
  };

  class FromArrayAsyncWorker final : public RoaringBitmap32FactoryAsyncWorker {
   public:
    HeldView<unsigned int> values;

    explicit FromArrayAsyncWorker(AddonData * addon) : RoaringBitmap32FactoryAsyncWorker(addon) {}

    ~FromArrayAsyncWorker() override { this->values.reset(); }

   protected:
    void work() override {
      const v8utils::TypedArrayContent<unsigned int> & content = this->values.content;
      // Stays 0 when no view was captured or the input is empty; the default bitmap then goes
      // through the steps below unchanged in content.
      if (content.length != 0) {
        bitmap32::engine::addValues(*this->bitmap, content.data, static_cast<size_t>(content.length));
      }
      // Run optimization may replace containers with smaller run containers, and shrinking then
      // gives back spare capacity. Both change the memory used, so the size is taken after them.
      roaring_bitmap_run_optimize(this->bitmap.get());
      roaring_bitmap_shrink_to_fit(this->bitmap.get());
      this->storageBytes = RoaringBitmap32::storageBytes(this->bitmap);
    }
  };

  // One input and its output, side by side. An item whose bytes were never captured stands for a
  // null or undefined element.
  struct DeserializeParallelItem {
    bitmap32::engine::Bitmap bitmap;
    HeldView<unsigned char> bytes;
    int64_t storageBytes = 0;

    DeserializeParallelItem() = default;

    ~DeserializeParallelItem() { this->bytes.reset(); }

    DeserializeParallelItem(const DeserializeParallelItem &) = delete;
    DeserializeParallelItem & operator=(const DeserializeParallelItem &) = delete;
  };

  /**
   * The items of a parallel job. The block is reserved zeroed in one piece (cheap even for millions of entries,
   * whose pages the system only provides when touched) and the items are constructed one by one as the input
   * elements are read, so that only those are destroyed.
   */
  class DeserializeParallelItems {
   public:
    DeserializeParallelItems() = default;
    DeserializeParallelItems(const DeserializeParallelItems &) = delete;
    DeserializeParallelItems & operator=(const DeserializeParallelItems &) = delete;

    ~DeserializeParallelItems() {
      // Destroys from the last constructed item to the first: with constructed = 3, slots 2, 1 and
      // 0. Slots beyond the counter are only zeroed memory and must not be destroyed.
      while (this->constructed != 0) {
        this->block[--this->constructed].~DeserializeParallelItem();
      }
      // calloc memory is paired with free, which runs no destructors, hence the loop before it.
      // Without a reservation block is null and free does nothing.
      std::free(this->block);
    }

    // Call once, with a count above zero: calloc may return null for zero, which would read as a
    // failure, and a second call would lose the first block.
    bool reserve(uint32_t count) {
      this->block = static_cast<DeserializeParallelItem *>(std::calloc(count, sizeof(DeserializeParallelItem)));
      return this->block != nullptr;
    }

    /** Constructs the next item; items are made in index order. */
    DeserializeParallelItem & emplaceNext() { return *new (&this->block[this->constructed++]) DeserializeParallelItem(); }

    // No bounds check: index must be below the number of items constructed so far.
    DeserializeParallelItem & operator[](uint32_t index) { return this->block[index]; }

   private:
    DeserializeParallelItem * block = nullptr;
    uint32_t constructed = 0;
  };

  class DeserializeParallelWorker final : public v8utils::ParallelAsyncWorker {
   public:
    bool portable = false;
    DeserializeParallelItems items;

    explicit DeserializeParallelWorker(AddonData * addon) : v8utils::ParallelAsyncWorker(addon) {}

   protected:
    // Writes only to the item of its own index and merely reads the shared portable flag, so
    // different indexes need no lock between them for their results.
    void parallelWork(uint32_t index) override {
      DeserializeParallelItem & item = this->items[index];
      const char * error = RoaringBitmap32::doDeserialize(item.bytes.content, this->portable, item.bitmap);
      if (error != nullptr) {
        this->setError(error);
        return;
      }
      item.storageBytes = RoaringBitmap32::storageBytes(item.bitmap);
    }

    v8::Local<v8::Value> done() override {
      v8::Isolate * isolate = this->isolate;
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      // The cast to int cannot overflow, because the factory caps the length at
      // deserializeParallelMaxElements.
      v8::Local<v8::Array> result = v8::Array::New(isolate, static_cast<int>(this->loopCount));
      if (result.IsEmpty()) {
        return v8::Local<v8::Value>();
      }
      for (uint32_t i = 0; i < this->loopCount; ++i) {
        // Frees the handles of each round. Without it, one set per element would pile up until the
        // whole array is built; result belongs to the outer scope and survives.
        v8::HandleScope scope(isolate);
        DeserializeParallelItem & item = this->items[i];
        v8::Local<v8::Object> object;
        // On a failure midway, the bitmaps already moved belong to their objects, and the
        // remaining ones are freed with the items.
        if (!wrapBitmap(this->addon, item.bitmap, item.storageBytes).ToLocal(&object)) {
          return v8::Local<v8::Value>();
        }
        // An own element, as an array literal makes: a setter on Array.prototype cannot take it.
        if (!result->CreateDataProperty(context, i, object).FromMaybe(false)) {
          return v8::Local<v8::Value>();
        }
      }
      return result;
    }
  };

  // 33,554,431 elements; an array of exactly this length is still accepted.
  const uint32_t deserializeParallelMaxElements = 0x1FFFFFF;

}  // namespace

void RoaringBitmap32::deserializeStaticAsync(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);

  // With nothrow, a failed allocation gives a null pointer that becomes a JavaScript error,
  // instead of a C++ exception passing through the engine.
  std::unique_ptr<DeserializeWorker> worker(new (std::nothrow) DeserializeWorker(addon));
  if (!worker) {
    return v8utils::throwError(isolate, messages::asyncWorkerAllocationFailed);
  }
  // The checks run left to right, so capture sees only byte arrays. Bad input throws right here,
  // before any job is started.
  if (info.Length() < 1 || !isByteArray(info[0]) || !worker->bytes.capture(isolate, info[0])) {
    return v8utils::throwTypeError(isolate, messages::deserializeAsyncExpectsBytes);
  }
  readFlagAndCallback(info, *worker, worker->portable);

  // Ownership of the worker passes to run, so it must not be touched afterwards. An empty result
  // leaves the return value unset.
  v8::Local<v8::Value> result = v8utils::AsyncWorker::run(std::move(worker));
  if (!result.IsEmpty()) {
    info.GetReturnValue().Set(result);
  }
}

void RoaringBitmap32::deserializeParallelStaticAsync(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);

  if (info.Length() < 1 || !info[0]->IsArray()) {
    return v8utils::throwTypeError(isolate, messages::deserializeParallelAsyncExpectsArray);
  }
  v8::Local<v8::Array> array = info[0].As<v8::Array>();
  const uint32_t length = array->Length();
  // Tested before anything is allocated, since the length alone sets the size of the reservation.
  if (length > deserializeParallelMaxElements) {
    return v8utils::throwTypeError(isolate, messages::deserializeParallelAsyncTooBig);
  }

  std::unique_ptr<DeserializeParallelWorker> worker(new (std::nothrow) DeserializeParallelWorker(addon));
  if (!worker) {
    return v8utils::throwError(isolate, messages::asyncWorkerAllocationFailed);
  }

  // An empty array skips the reservation and still runs the job.
  if (length != 0) {
    if (!worker->items.reserve(length)) {
      return v8utils::throwError(isolate, messages::asyncWorkerAllocationFailed);
    }
    // Set before the items exist, which is harmless: an early return in the loop drops the worker
    // without running it, so a job that runs has all its items constructed.
    worker->loopCount = length;
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    for (uint32_t i = 0; i < length; ++i) {
      v8::HandleScope scope(isolate);
      DeserializeParallelItem & item = worker->items.emplaceNext();
      v8::Local<v8::Value> element;
      // Null and undefined elements keep their place with no bytes captured: for [a, null, b] the
      // result still has three entries, with b's at index 2.
      if (!array->Get(context, i).ToLocal(&element) ||
          !(element->IsNullOrUndefined() || (isByteArray(element) && item.bytes.capture(isolate, element)))) {
        return v8utils::throwTypeError(
          isolate, messages::deserializeParallelAsyncExpectsBytes);
      }
    }
  }
  readFlagAndCallback(info, *worker, worker->portable);

  v8::Local<v8::Value> result = v8utils::AsyncWorker::run(std::move(worker));
  if (!result.IsEmpty()) {
    info.GetReturnValue().Set(result);
  }
}

void RoaringBitmap32::fromArrayStaticAsync(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  v8::Local<v8::Value> arg = info.Length() >= 1 ? info[0] : v8::Undefined(isolate).As<v8::Value>();

  std::unique_ptr<FromArrayAsyncWorker> worker(new (std::nothrow) FromArrayAsyncWorker(addon));
  if (!worker) {
    return v8utils::throwError(isolate, messages::asyncWorkerAllocationFailed);
  }

  // Int32Array elements are read as unsigned, so -1 becomes 4294967295. An argument that is
  // neither an object nor a typed array, such as undefined or a number, matches no branch and
  // gives an empty bitmap.
  if (arg->IsUint32Array() || arg->IsInt32Array()) {
    worker->values.capture(isolate, arg);
  } else if (arg->IsObject() && !arg->IsFunction()) {
    // Tested before the conversion, which would otherwise be handed the bitmap like any other
    // object.
    if (addon->roaringBitmap32.constructorTemplate.Get(isolate)->HasInstance(arg)) {
      return v8utils::throwTypeError(isolate, messages::fromArrayAsyncRefusesBitmap);
    }
    v8::Local<v8::Value> converted;
    // The conversion can run user code, so it happens here and not in work(). When it fails, its
    // exception stays pending and no job starts.
    if (!addon->jsTypes.uint32ArrayFrom(isolate, arg).ToLocal(&converted)) {
      return;
    }
    worker->values.capture(isolate, converted);
  }

  // A function in second place wins; otherwise a function as the first argument is the callback,
  // and the job builds an empty bitmap for it.
  if (info.Length() >= 2 && info[1]->IsFunction()) {
    worker->setCallback(info[1]);
  } else if (arg->IsFunction()) {
    worker->setCallback(arg);
  }

  v8::Local<v8::Value> result = v8utils::AsyncWorker::run(std::move(worker));
  if (!result.IsEmpty()) {
    info.GetReturnValue().Set(result);
  }
}
