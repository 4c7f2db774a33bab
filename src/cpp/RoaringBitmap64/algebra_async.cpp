// Set algebra on the thread pool for RoaringBitmap64: the static *Async combinators. Each input's bucket list is
// pinned when the call is made (core/bitmap64/read_pin.h, O(1)), so that JavaScript may change or clear the input
// meanwhile; each slice of 32-bit highs is computed on its own pool thread with the synchronous call's routine, over
// views of the pinned buckets, and the slices' buckets are moved, in order, into the result.
#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "../async/AlgebraJob.h"
#include "../core/bitmap64/union_tree.h"
#include "../messages.h"
#include "RoaringBitmap64.h"
#include "guards.h"
#include "input.h"

namespace {

  using v8utils::AlgebraOp;
  using bitmap64::Buckets;

  constexpr uint64_t highSpace = uint64_t{1} << 32;

  struct HeldInput64 {
    v8::Global<v8::Object> object;
    RoaringBitmap64 * record = nullptr;
    bitmap64::ReadPin64 * pin = nullptr;
  };

  struct SliceResult64 {
    Buckets buckets;
    uint64_t count = 0;
  };

  using Pairwise = bool (*)(const Buckets &, const Buckets &, Buckets &);

  /**
   * One slice of every input, each view opened when first asked for: an intersection that is empty early never
   * reads the rest.
   */
  class SliceInputs {
   public:
    SliceInputs(const HeldInput64 * inputs, bitmap64::PinnedView * views, bool * opened, uint64_t low, uint64_t high) :
      inputs(inputs), views(views), opened(opened), low(low), high(high) {}

    const Buckets * operator[](uint32_t i) const {
      if (!this->opened[i]) {
        const bitmap64::ReadPin64 & pin = *this->inputs[i].pin;
        if (!this->views[i].open(pin, pin.lowerBound(this->low), pin.lowerBound(this->high))) {
          this->outOfMemory = true;  // the slice goes on over an empty view; its result is thrown away
        }
        this->opened[i] = true;
      }
      return &this->views[i].buckets;
    }

    /** Input i's buckets whose highs keep holds (opened anew each time): what an intersection with keep reads. */
    const Buckets * matching(uint32_t i, const Buckets & keep) const {
      const bitmap64::ReadPin64 & pin = *this->inputs[i].pin;
      if (!this->views[i].openMatching(pin, pin.lowerBound(this->low), pin.lowerBound(this->high), keep)) {
        this->outOfMemory = true;
      }
      this->opened[i] = true;
      return &this->views[i].buckets;
    }

    /** Set when a view could not be opened for want of memory. */
    mutable bool outOfMemory = false;

   private:
    const HeldInput64 * inputs;
    bitmap64::PinnedView * views;
    bool * opened;
    uint64_t low;
    uint64_t high;
  };

  /** inputs folded pairwise, as chained calls of the two-input static would fold them. */
  bool foldAll(uint32_t n, const SliceInputs & in, Pairwise op, Buckets & out) {
    // An intersection reads of each further input only the buckets of the highs it still holds.
    const bool intersection = op == bitmap64::andOf;
    if (!op(*in[0], intersection ? *in.matching(1, *in[0]) : *in[1], out)) {
      return false;
    }
    for (uint32_t i = 2; i < n && !(intersection && out.empty()); ++i) {
      Buckets next;
      if (!op(out, intersection ? *in.matching(i, out) : *in[i], next)) {
        return false;
      }
      out = std::move(next);
    }
    return true;
  }

  class AlgebraWorker64 final : public v8utils::ParallelAsyncWorker {
   public:
    AlgebraOp op = AlgebraOp::andOf;
    std::unique_ptr<HeldInput64[]> inputs;
    uint32_t inputCount = 0;
    v8utils::SlicePlan<uint64_t> plan;
    std::unique_ptr<SliceResult64[]> slices;
    /** Slices finished; the task that finishes the last one joins them, on the pool. */
    std::atomic<uint32_t> finished{0};
    Buckets joined;
    int64_t joinedBytes = 0;
    uint64_t joinedContainers = 0;

    explicit AlgebraWorker64(AddonData * addon) : v8utils::ParallelAsyncWorker(addon) {}

    ~AlgebraWorker64() override {
      // JavaScript thread (completion or teardown), once no pool task runs any more.
      for (uint32_t i = 0; i < this->inputCount; ++i) {
        bitmap64::ReadPin64::release(this->inputs[i].pin);
        this->inputs[i].object.Reset();
      }
    }

    /**
     * JavaScript thread: every input pinned (a many-input intersection's in the synchronous call's order), and the
     * slices cut by the highs of the input that leads.
     */
    bool pinAndPlan(uint32_t requested) {
      if (v8utils::algebraFoldsBySize(this->op) &&
          !v8utils::orderInputsBySize(
            this->inputs, this->inputCount, [](const HeldInput64 & input) { return input.record->size(); })) {
        return false;
      }
      for (uint32_t i = 0; i < this->inputCount; ++i) {
        this->inputs[i].pin = this->inputs[i].record->pinForReading();
        if (this->inputs[i].pin == nullptr) {
          return false;
        }
      }
      const bool planned = this->plan.make(
        this->op, this->inputCount, requested, highSpace,
        [this](uint32_t i) { return static_cast<uint64_t>(this->inputs[i].pin->size()); },
        [this](uint32_t i, uint64_t k) { return static_cast<uint64_t>(this->inputs[i].pin->buckets()[k].high); });
      return planned && this->plan.start(*this, this->slices);
    }

   protected:
    void parallelWork(uint32_t index) override {
      const uint32_t n = this->inputCount;
      std::unique_ptr<bitmap64::PinnedView[]> views(new (std::nothrow) bitmap64::PinnedView[n == 0 ? 1 : n]);
      std::unique_ptr<bool[]> opened(new (std::nothrow) bool[n == 0 ? 1 : n]());
      if (!views || !opened) {
        return this->setError(messages::algebraAsyncOutOfMemory);
      }
      const SliceInputs in(
        this->inputs.get(), views.get(), opened.get(), this->plan.bounds[index], this->plan.bounds[index + 1]);
      SliceResult64 & out = this->slices[index];
      if (!this->computeSlice(n, in, out) || in.outOfMemory) {
        return this->setError(messages::algebraAsyncOutOfMemory);
      }
      views.reset();
      if (this->finished.fetch_add(1, std::memory_order_acq_rel) + 1 == this->loopCount &&
          !v8utils::algebraCountsOnly(this->op) && !this->join()) {
        this->setError(messages::algebraAsyncOutOfMemory);
      }
    }

    /**
     * Pool thread, after the last slice: the slices' buckets moved into one list, in order, and measured. False when
     * memory ran out.
     */
    bool join() {
      this->joined = std::move(this->slices[0].buckets);
      size_t total = this->joined.list.size();
      for (uint32_t s = 1; s < this->loopCount; ++s) {
        total += this->slices[s].buckets.list.size();
      }
      if (!this->joined.list.reserve(total)) {
        return false;
      }
      for (uint32_t s = 1; s < this->loopCount; ++s) {
        for (bitmap64::Bucket & bucket : this->slices[s].buckets.list) {
          // Room was reserved above: this cannot fail.
          static_cast<void>(this->joined.list.push_back(std::move(bucket)));
        }
        // The emptied list's block is given back here, on the pool: freeing a list of millions of buckets unmaps
        // memory, tens of milliseconds the event loop would otherwise wait for.
        this->slices[s].buckets = Buckets();
      }
      this->joinedBytes = this->joined.storageBytes(&this->joinedContainers);
      return true;
    }

    v8::Local<v8::Value> done() override {
      const uint32_t count = this->loopCount;
      if (v8utils::algebraCountsOnly(this->op)) {
        uint64_t total = 0;
        for (uint32_t s = 0; s < count; ++s) {
          total += this->slices[s].count;
        }
        return v8::Number::New(this->isolate, static_cast<double>(total));
      }
      v8::Local<v8::Object> object;
      RoaringBitmap64 * record = nullptr;
      if (!RoaringBitmap64::newInstance(this->addon, object, record)) {
        return v8::Local<v8::Value>();
      }
      record->replaceMeasured(std::move(this->joined), this->joinedBytes, this->joinedContainers);
      return object;
    }

   private:
    bool computeSlice(uint32_t n, const SliceInputs & in, SliceResult64 & out) const {
      if (v8utils::algebraTakesTwo(this->op)) {
        // One bitmap given twice is one set to the synchronous call, which combines it with itself without a walk
        // (its run containers kept as they are, where the library's pairwise routine may recode them): the slice
        // reads it through one view too. Otherwise an intersection or a difference reads of the second input only
        // the highs the first holds.
        const bool readsMatching = this->op == AlgebraOp::andOf || this->op == AlgebraOp::andNotOf ||
                                   this->op == AlgebraOp::andCardinality;
        const Buckets & first = *in[0];
        const Buckets & second = this->inputs[0].pin == this->inputs[1].pin ? first
                                 : readsMatching                           ? *in.matching(1, first)
                                                                           : *in[1];
        switch (this->op) {
          case AlgebraOp::andOf: return bitmap64::andOf(first, second, out.buckets);
          case AlgebraOp::orOf: return bitmap64::orOf(first, second, out.buckets);
          case AlgebraOp::xorOf: return bitmap64::xorOf(first, second, out.buckets);
          case AlgebraOp::andNotOf: return bitmap64::andNotOf(first, second, out.buckets);
          case AlgebraOp::andCardinality: out.count = bitmap64::andCardinality(first, second); return true;
          default: out.count = bitmap64::orCardinality(first, second); return true;
        }
      }
      const bool counts = v8utils::algebraCountsOnly(this->op);
      const bool intersects = v8utils::algebraIntersects(this->op);
      if (counts && n <= 2) {
        out.count = n == 0   ? 0
                    : n == 1 ? in[0]->cardinality()
                    : intersects ? bitmap64::andCardinality(*in[0], *in.matching(1, *in[0]))
                                 : bitmap64::orCardinality(*in[0], *in[1]);
        return true;
      }
      bool ok = true;
      if (this->op == AlgebraOp::orMany || this->op == AlgebraOp::orManyCardinality) {
        ok = bitmap64::unionOfMany(n, [&in](uint32_t i) -> const Buckets & { return *in[i]; }, out.buckets);
      } else if (n == 1) {
        ok = out.buckets.copyFrom(*in[0]);
      } else if (n >= 2) {
        ok = foldAll(n, in, intersects ? bitmap64::andOf : bitmap64::xorOf, out.buckets);
      }
      if (ok && counts) {
        out.count = out.buckets.cardinality();
        out.buckets = Buckets();
      }
      return ok;
    }
  };

  /** (op, inputs, callback, slices): inputs an array, callback a function or undefined, slices 0 or a count. */
  void startAlgebra64(const FunctionInfo & info, AlgebraOp op) {
    v8::Isolate * isolate = info.GetIsolate();
    AddonData * addon = AddonData::from(info);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    const char * name = v8utils::algebraName(op);

    if (info.Length() < 2 || !info[1]->IsArray()) {
      return input64::throwTypeError(isolate, name, messages64::bitmapsType);
    }
    v8::Local<v8::Array> array = info[1].As<v8::Array>();
    const uint32_t length = array->Length();
    if (v8utils::algebraTakesTwo(op) ? length != 2 : length > v8utils::algebraMaxInputs) {
      return input64::throwTypeError(isolate, name, messages64::bitmapCount);
    }
    const uint32_t slices = v8utils::requestedSlices(context, info.Length() > 3 ? info[3] : v8::Local<v8::Value>());

    std::unique_ptr<AlgebraWorker64> worker(new (std::nothrow) AlgebraWorker64(addon));
    if (!worker) {
      return input64::throwError(isolate, name, messages64::outOfMemory);
    }
    worker->op = op;
    if (length != 0) {
      worker->inputs.reset(new (std::nothrow) HeldInput64[length]);
      if (!worker->inputs) {
        return input64::throwError(isolate, name, messages64::outOfMemory);
      }
    }
    for (uint32_t i = 0; i < length; ++i) {
      v8::Local<v8::Value> element;
      RoaringBitmap64 * record = nullptr;
      if (array->Get(context, i).ToLocal(&element)) {
        record = RoaringBitmap64::tryUnwrap(addon, element);
      }
      if (record == nullptr) {
        return input64::throwTypeError(isolate, name, messages64::bitmapsType);
      }
      // A view's containers are checked here, on this thread, before any pool thread reads them.
      if (!guards64::readable(record)) {
        return;
      }
      worker->inputs[i].object.Reset(isolate, element.As<v8::Object>());
      worker->inputs[i].record = record;
    }
    worker->inputCount = length;
    if (!worker->pinAndPlan(slices)) {
      return input64::throwError(isolate, name, messages64::outOfMemory);
    }
    if (info.Length() >= 3) {
      worker->setCallback(info[2]);
    }
    v8::Local<v8::Value> result = v8utils::AsyncWorker::run(std::move(worker));
    if (!result.IsEmpty()) {
      info.GetReturnValue().Set(result);
    }
  }

}  // namespace

void RoaringBitmap64::algebraStaticAsync(const FunctionInfo & info) {
  uint32_t op = 0;
  if (info.Length() < 1 || !info[0]->IsUint32() || !info[0]->Uint32Value(info.GetIsolate()->GetCurrentContext()).To(&op) ||
      op >= static_cast<uint32_t>(AlgebraOp::count)) {
    return input64::throwTypeError(info.GetIsolate(), "algebraAsync", messages::algebraAsyncBadCall);
  }
  startAlgebra64(info, static_cast<AlgebraOp>(op));
}
