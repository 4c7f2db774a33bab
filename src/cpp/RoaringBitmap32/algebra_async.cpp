// Set algebra on the thread pool: the static *Async combinators. Each input's storage is pinned when the call is made
// (engine/read_pin.h, O(1)), so that JavaScript may change, clear or swap the input meanwhile; a large job is cut by
// 16-bit key range into slices that run on several pool threads, each slice computed with the routine the
// synchronous call uses, and the slices' containers are joined in key order without being copied, on the pool.
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "../async/AlgebraJob.h"
#include "../core/engine/many.h"
#include "../messages.h"
#include "RoaringBitmap32.h"
#include "combinators.h"

namespace {

  using v8utils::AlgebraOp;
  using bitmap32::engine::Bitmap;

  constexpr uint32_t keySpace = 65536;

  /** One input: the object kept alive for the job, its record, and the pin on its storage. */
  struct HeldInput {
    v8::Global<v8::Object> object;
    RoaringBitmap32 * record = nullptr;
    bitmap32::engine::ReadPin * pin = nullptr;
  };

  /** What one slice produced. */
  struct SliceResult {
    Bitmap bitmap;
    int64_t storageBytes = 0;
    uint64_t count = 0;
  };

  /** Frees a slice's result bitmap on every way out (the library allocated it). */
  using Owned = bitmap32::engine::BitmapPtr;

  /**
   * The intersection of all inputs (two or more), which the job has put in the synchronous call's order: folded as
   * RoaringBitmap32.andMany folds them.
   */
  Owned andAll(size_t n, const roaring_bitmap_t ** inputs) {
    return Owned(bitmap32::engine::intersectInOrder(n, inputs));
  }

  class AlgebraWorker final : public v8utils::ParallelAsyncWorker {
   public:
    AlgebraOp op = AlgebraOp::andOf;
    std::unique_ptr<HeldInput[]> inputs;
    uint32_t inputCount = 0;
    v8utils::SlicePlan<uint32_t> plan;
    std::unique_ptr<SliceResult[]> slices;
    /** Slices finished; the task that finishes the last one joins them, on the pool. */
    std::atomic<uint32_t> finished{0};
    Bitmap joined;
    int64_t joinedBytes = 0;

    explicit AlgebraWorker(AddonData * addon) : v8utils::ParallelAsyncWorker(addon) {}

    ~AlgebraWorker() override {
      // JavaScript thread (completion or teardown), once no pool task runs any more.
      for (uint32_t i = 0; i < this->inputCount; ++i) {
        bitmap32::engine::ReadPin::release(this->inputs[i].pin);
        this->inputs[i].object.Reset();
      }
    }

    /** JavaScript thread: the slices, cut by the keys of the input that leads. */
    bool planSlices(uint32_t requested) {
      const bool planned = this->plan.make(
        this->op, this->inputCount, requested, keySpace,
        [this](uint32_t i) { return static_cast<uint64_t>(this->inputs[i].pin->size()); },
        [this](uint32_t i, uint64_t k) { return static_cast<uint32_t>(this->inputs[i].pin->keyAt(static_cast<int32_t>(k))); });
      return planned && this->plan.start(*this, this->slices);
    }

   protected:
    void parallelWork(uint32_t index) override {
      const uint32_t n = this->inputCount;
      std::unique_ptr<roaring_bitmap_t[]> views(new (std::nothrow) roaring_bitmap_t[n == 0 ? 1 : n]);
      std::unique_ptr<const roaring_bitmap_t *[]> pointers(new (std::nothrow) const roaring_bitmap_t *[n == 0 ? 1 : n]);
      if (!views || !pointers) {
        return this->setError(messages::algebraAsyncOutOfMemory);
      }
      for (uint32_t i = 0; i < n; ++i) {
        const bitmap32::engine::ReadPin & pin = *this->inputs[i].pin;
        pin.view(pin.lowerBound(this->plan.bounds[index]), pin.lowerBound(this->plan.bounds[index + 1]), views[i]);
        pointers[i] = &views[i];
      }
      SliceResult & out = this->slices[index];
      if (v8utils::algebraCountsOnly(this->op)) {
        if (!this->countSlice(n, pointers.get(), out.count)) {
          this->setError(messages::algebraAsyncOutOfMemory);
        }
        return;
      }
      Owned result = this->combineSlice(n, pointers.get());
      if (!result) {
        return this->setError(messages::algebraAsyncOutOfMemory);
      }
      out.bitmap = Bitmap(result.release());
      out.storageBytes = RoaringBitmap32::storageBytes(out.bitmap);
      if (this->finished.fetch_add(1, std::memory_order_acq_rel) + 1 == this->loopCount && !this->join()) {
        this->setError(messages::algebraAsyncOutOfMemory);
      }
    }

    /**
     * Pool thread, after the last slice: the slices' containers moved, in key order, into one bitmap and measured;
     * the emptied slices are freed here too, not on the event loop. False when memory ran out.
     */
    bool join() {
      const uint32_t count = this->loopCount;
      if (count == 1) {
        this->joined = std::move(this->slices[0].bitmap);
        this->joinedBytes = this->slices[0].storageBytes;
        return true;
      }
      std::unique_ptr<int64_t[]> sliceBytes(new (std::nothrow) int64_t[count]);
      std::unique_ptr<Bitmap[]> parts(new (std::nothrow) Bitmap[count]);
      if (!sliceBytes || !parts) {
        return false;
      }
      for (uint32_t s = 0; s < count; ++s) {
        sliceBytes[s] = this->slices[s].storageBytes;
        parts[s] = std::move(this->slices[s].bitmap);
      }
      return bitmap32::engine::joinByKey(parts.get(), count, sliceBytes.get(), this->joined, this->joinedBytes);
    }

    v8::Local<v8::Value> done() override {
      if (v8utils::algebraCountsOnly(this->op)) {
        uint64_t total = 0;
        for (uint32_t s = 0; s < this->loopCount; ++s) {
          total += this->slices[s].count;
        }
        return v8::Number::New(this->isolate, static_cast<double>(total));
      }
      v8::Local<v8::Object> object;
      if (!RoaringBitmap32::newInstance(this->addon).ToLocal(&object)) {
        return v8::Local<v8::Value>();
      }
      RoaringBitmap32 * record = v8utils::unwrapHolder<RoaringBitmap32>(object);
      if (record == nullptr) {
        return v8::Local<v8::Value>();
      }
      record->replaceContent(std::move(this->joined), this->joinedBytes);
      return object;
    }

   private:
    /** The slice's bitmap, built by the synchronous call's routine; null when memory ran out. */
    Owned combineSlice(uint32_t n, const roaring_bitmap_t ** in) const {
      switch (this->op) {
        case AlgebraOp::andOf: return Owned(roaring_bitmap_and(in[0], in[1]));
        case AlgebraOp::orOf: return Owned(roaring_bitmap_or(in[0], in[1]));
        case AlgebraOp::xorOf: return Owned(roaring_bitmap_xor(in[0], in[1]));
        case AlgebraOp::andNotOf: return Owned(roaring_bitmap_andnot(in[0], in[1]));
        default: break;
      }
      if (n == 0) {
        return Owned(roaring_bitmap_create());
      }
      if (n == 1) {
        return Owned(roaring_bitmap_copy(in[0]));
      }
      switch (this->op) {
        case AlgebraOp::andMany: return andAll(n, in);
        case AlgebraOp::orMany: return Owned(combinators32::orMany(n, in));
        default: return Owned(combinators32::xorMany(n, in));
      }
    }

    /** The slice's count; false when memory ran out. */
    bool countSlice(uint32_t n, const roaring_bitmap_t ** in, uint64_t & count) const {
      switch (this->op) {
        case AlgebraOp::andCardinality: count = roaring_bitmap_and_cardinality(in[0], in[1]); return true;
        case AlgebraOp::orCardinality: count = roaring_bitmap_or_cardinality(in[0], in[1]); return true;
        default: break;
      }
      if (n == 0) {
        count = 0;
        return true;
      }
      if (n <= 2) {
        count = n == 1 ? roaring_bitmap_get_cardinality(in[0])
                : this->op == AlgebraOp::andManyCardinality ? roaring_bitmap_and_cardinality(in[0], in[1])
                                                            : roaring_bitmap_or_cardinality(in[0], in[1]);
        return true;
      }
      Owned result = this->op == AlgebraOp::andManyCardinality ? andAll(n, in) : Owned(combinators32::orMany(n, in));
      if (!result) {
        return false;
      }
      count = roaring_bitmap_get_cardinality(result.get());
      return true;
    }
  };

  void throwNamed(v8::Isolate * isolate, AlgebraOp op, const char * suffix, bool typeError) {
    char message[128];
    std::snprintf(message, sizeof(message), "RoaringBitmap32::%s%s", v8utils::algebraName(op), suffix);
    if (typeError) {
      v8utils::throwTypeError(isolate, message);
    } else {
      v8utils::throwError(isolate, message);
    }
  }

}  // namespace

namespace {

  /**
   * The native side of one member: (inputs, callback, slices), inputs an array of RoaringBitmap32 (index.js makes it
   * from the caller's arguments), callback a function or undefined (then a Promise is returned), slices 0 for the
   * job's own choice or a count for the tests.
   */
  void startAlgebra(const FunctionInfo & info, AlgebraOp op) {
    v8::Isolate * isolate = info.GetIsolate();
    AddonData * addon = AddonData::from(info);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();

    if (info.Length() < 1 || !info[0]->IsArray()) {
      return throwNamed(isolate, op, messages::algebraAsyncExpectsArray, true);
    }
    v8::Local<v8::Array> array = info[0].As<v8::Array>();
    const uint32_t length = array->Length();
    if (v8utils::algebraTakesTwo(op) ? length != 2 : length > v8utils::algebraMaxInputs) {
      return throwNamed(isolate, op, messages::algebraAsyncInputCount, true);
    }
    const uint32_t slices = v8utils::requestedSlices(context, info.Length() > 2 ? info[2] : v8::Local<v8::Value>());

    std::unique_ptr<AlgebraWorker> worker(new (std::nothrow) AlgebraWorker(addon));
    if (!worker) {
      return v8utils::throwError(isolate, messages::asyncWorkerAllocationFailed);
    }
    worker->op = op;
    if (length != 0) {
      worker->inputs.reset(new (std::nothrow) HeldInput[length]);
      if (!worker->inputs) {
        return throwNamed(isolate, op, messages::failedAllocation, false);
      }
    }
    // Every element is checked before any is held, so that a refused call leaves the inputs as they were.
    for (uint32_t i = 0; i < length; ++i) {
      v8::Local<v8::Value> element;
      RoaringBitmap32 * record = nullptr;
      if (array->Get(context, i).ToLocal(&element)) {
        record = RoaringBitmap32::tryUnwrap(addon, element);
      }
      if (record == nullptr) {
        return throwNamed(isolate, op, messages::acceptsOnlyBitmaps, true);
      }
      // A view's containers are checked here, on this thread, before any pool thread reads them.
      if (!record->isReadable() && !record->makeReadable()) {
        return;
      }
      worker->inputs[i].object.Reset(isolate, element.As<v8::Object>());
      worker->inputs[i].record = record;
    }
    for (uint32_t i = 0; i < length; ++i) {
      HeldInput & input = worker->inputs[i];
      // Counted before the pin: the destructor releases those made, whichever failed.
      worker->inputCount = i + 1;
      input.pin = input.record->pinForReading();
      if (input.pin == nullptr) {
        return throwNamed(isolate, op, messages::failedAllocation, false);
      }
    }
    if (v8utils::algebraFoldsBySize(op) &&
        !v8utils::orderInputsBySize(worker->inputs, worker->inputCount,
          [](const HeldInput & input) { return roaring_bitmap_get_cardinality(&input.pin->storage); })) {
      return throwNamed(isolate, op, messages::failedAllocation, false);
    }
    if (!worker->planSlices(slices)) {
      return throwNamed(isolate, op, messages::failedAllocation, false);
    }
    if (info.Length() >= 2) {
      worker->setCallback(info[1]);
    }

    v8::Local<v8::Value> result = v8utils::AsyncWorker::run(std::move(worker));
    if (!result.IsEmpty()) {
      info.GetReturnValue().Set(result);
    }
  }

}  // namespace

void RoaringBitmap32::andAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::andOf); }

void RoaringBitmap32::orAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::orOf); }

void RoaringBitmap32::xorAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::xorOf); }

void RoaringBitmap32::andNotAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::andNotOf); }

void RoaringBitmap32::andManyAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::andMany); }

void RoaringBitmap32::orManyAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::orMany); }

void RoaringBitmap32::xorManyAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::xorMany); }

void RoaringBitmap32::andCardinalityAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::andCardinality); }

void RoaringBitmap32::orCardinalityAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::orCardinality); }

void RoaringBitmap32::andManyCardinalityAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::andManyCardinality); }

void RoaringBitmap32::orManyCardinalityAsyncStatic(const FunctionInfo & info) { startAlgebra(info, AlgebraOp::orManyCardinality); }
