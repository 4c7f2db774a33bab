#ifndef BITMAP32_ADDONDATA_H
#define BITMAP32_ADDONDATA_H

#include "JSTypes.h"

class RoaringBitmap32;
class RoaringBitmap64;
class RoaringBitmap32BufferedIterator;
namespace v8utils {
  class AsyncWorker;
}

/**
 * A doubly linked list threaded through the objects themselves (fields prevLive and nextLive, which WrappedObject
 * keeps for the wrapped records), so that an environment torn down before the garbage collector ran the weak
 * callbacks can still free what it owns.
 */
template <typename T>
class LiveList {
 public:
  T * first = nullptr;

  void insert(T * item) {
    item->prevLive = nullptr;
    item->nextLive = this->first;
    if (this->first != nullptr) {
      this->first->prevLive = item;
    }
    this->first = item;
  }

  void remove(T * item) {
    if (item->prevLive != nullptr) {
      item->prevLive->nextLive = item->nextLive;
    } else if (this->first == item) {
      this->first = item->nextLive;
    }
    if (item->nextLive != nullptr) {
      item->nextLive->prevLive = item->prevLive;
    }
    item->prevLive = nullptr;
    item->nextLive = nullptr;
  }
};

/**
 * A native object that belongs to no wrapper class of its own (the record behind a mapped file's handle): freed by
 * its weak callback, or by the environment's teardown when that comes first.
 */
class EnvironmentOwned {
 public:
  EnvironmentOwned * prevLive = nullptr;
  EnvironmentOwned * nextLive = nullptr;
  virtual ~EnvironmentOwned() = default;
};

struct ClassHandles {
  v8::Global<v8::FunctionTemplate> constructorTemplate;
  v8::Global<v8::Function> constructor;
  /**
   * An instance that never leaves the module (no record behind it), already marked as refused by structured
   * cloning where that takes a mark: new instances are shallow copies of it, which costs less than running the
   * constructor and carries the mark along. Made on first use, made again once the cloning refusal is set.
   */
  v8::Global<v8::Object> model;

  void reset() {
    this->constructorTemplate.Reset();
    this->constructor.Reset();
    this->model.Reset();
  }
};

struct IteratorClassHandles : ClassHandles {
  v8::Global<v8::String> nPropertyName;

  void reset() {
    ClassHandles::reset();
    this->nPropertyName.Reset();
  }
};

/**
 * Everything the module keeps for one Node.js environment (the main thread or a Worker). Made by the module
 * initialisation of that environment and released by its cleanup hook; native callbacks receive it as the data of
 * their function templates.
 */
class AddonData {
 public:
  v8::Isolate * const isolate;
  v8::Global<v8::External> external;

  JSTypes jsTypes;
  ClassHandles roaringBitmap32;
  IteratorClassHandles roaringBitmap32BufferedIterator;
  ClassHandles roaringBitmap64;

  LiveList<RoaringBitmap32> liveBitmaps;
  LiveList<RoaringBitmap32BufferedIterator> liveIterators;
  LiveList<RoaringBitmap64> liveBitmaps64;
  LiveList<EnvironmentOwned> liveOwned;

  /**
   * Frozen views alive in this environment. While there is none, the guards of the methods (RoaringBitmap32/guards.h)
   * skip their checks, so that ordinary bitmaps pay one test per call for the views.
   */
  uint64_t frozenViews = 0;

  /** Background jobs queued or running on the thread pool; the cleanup hook abandons them. */
  LiveList<v8utils::AsyncWorker> liveJobs;

  /**
   * Marks a new wrapper as not cloneable; empty where structured cloning refuses the addon's objects by itself. Set
   * once, at load (see refuseCloningWith in module.cpp).
   */
  v8::Global<v8::Function> cloneRefusal;

  /** The native memory of this environment's bitmaps, as reported to its garbage collector. */
  v8compat::ExternalMemory externalMemory;

  /** Set by the cleanup hook: the environment is going away and JavaScript must not be entered again. */
  bool tearingDown = false;

  /** Makes the state of the environment of isolate and registers its cleanup hook; null when out of memory. */
  static AddonData * create(v8::Isolate * isolate);

  ~AddonData();

  AddonData(const AddonData &) = delete;
  AddonData & operator=(const AddonData &) = delete;

  v8::Local<v8::External> data() const { return this->external.Get(this->isolate); }

  static AddonData * from(v8::Local<v8::Value> data) {
    return static_cast<AddonData *>(v8compat::externalPointer(data.As<v8::External>()));
  }

  template <typename Info>
  static AddonData * from(const Info & info) {
    return from(info.Data());
  }

  static void cleanupHook(void * arg);

  /**
   * Makes structuredClone and postMessage refuse the wrapper, as they refuse it where they see a native object.
   * False only when the engine stopped the call (a Worker being terminated): the caller then returns at once.
   */
  bool refuseCloning(v8::Local<v8::Object> wrapper) {
    if (this->cloneRefusal.IsEmpty()) {
      return true;
    }
    v8::Local<v8::Value> argv[1] = {wrapper};
    return !this->cloneRefusal.Get(this->isolate)
              ->Call(this->isolate->GetCurrentContext(), v8::Undefined(this->isolate), 1, argv)
              .IsEmpty();
  }

 private:
  explicit AddonData(v8::Isolate * isolate);
};

#endif
