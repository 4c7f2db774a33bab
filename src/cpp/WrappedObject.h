#ifndef BITMAP32_WRAPPEDOBJECT_H
#define BITMAP32_WRAPPEDOBJECT_H

#include "AddonData.h"
#include "v8compat.h"
#include "v8utils.h"

/**
 * The duties every native record behind a JavaScript object shares, in the manner of Node core's BaseObject: the
 * environment it belongs to, its place on that environment's list of live records (which the cleanup hook frees
 * when the environment goes first), the weak handle through which the JavaScript object owns it, and the unwrap.
 * T names its list with a static liveList(AddonData *). A record is freed by delete, from the weak callback or the
 * cleanup hook; either way the handle and the list entry go with it.
 */
template <typename T>
class WrappedObject {
 public:
  AddonData * const addon;

  WrappedObject(const WrappedObject &) = delete;
  WrappedObject & operator=(const WrappedObject &) = delete;

  /** Makes this the record of object (internal field 0), owned by it: freed once the object is collected. */
  void wrap(v8::Isolate * isolate, v8::Local<v8::Object> object) {
    v8compat::setInternalPointer(object, 0, static_cast<T *>(this));
    this->handle.Reset(isolate, object);
    this->handle.SetWeak(static_cast<T *>(this), weakCallback, v8::WeakCallbackType::kParameter);
  }

  /** The record of an object this class's constructor made; the caller has checked the object's kind. */
  static T * unwrap(v8::Local<v8::Object> object) { return v8utils::unwrapHolder<T>(object); }

 protected:
  explicit WrappedObject(AddonData * addon) : addon(addon) { T::liveList(addon).insert(static_cast<T *>(this)); }
  ~WrappedObject() { this->release(); }

  /** Lets go of the handle and leaves the list; done again by the destructor, which then finds nothing to do. */
  void release() {
    if (!this->handle.IsEmpty()) {
      this->handle.ClearWeak();
      this->handle.Reset();
    }
    T::liveList(this->addon).remove(static_cast<T *>(this));
  }

 private:
  friend class LiveList<T>;

  v8::Persistent<v8::Object> handle;
  T * prevLive = nullptr;
  T * nextLive = nullptr;

  // Freeing here is safe: the records' destructors touch no JavaScript value, and handing memory back to the engine
  // only lowers its external-memory counter.
  static void weakCallback(const v8::WeakCallbackInfo<T> & info) { delete info.GetParameter(); }
};

#endif
