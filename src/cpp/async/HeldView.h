#ifndef BITMAP32_HELDVIEW_H
#define BITMAP32_HELDVIEW_H

#include <cstring>
#include <memory>

#include "../v8utils.h"

/**
 * The memory of an array-buffer view that a pool thread reads while the job runs. The view is kept alive by a
 * strong handle and its backing store by a reference of its own, so that detaching or transferring the buffer
 * meanwhile cannot free the memory under the pool thread. A buffer that JavaScript can shrink is copied instead.
 */
template <typename T>
struct HeldView {
  v8::Global<v8::Value> input;
  std::shared_ptr<v8::BackingStore> store;
  v8utils::TypedArrayContent<T> content;

  bool capture(v8::Isolate * isolate, v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsArrayBufferView()) {
      return false;
    }
    v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
    this->input.Reset(isolate, value);
    this->store = view->Buffer()->GetBackingStore();
    this->content.setView(view);
    if (this->content.length != 0 && this->store->IsResizableByUserJavaScript()) {
      const size_t bytes = static_cast<size_t>(this->content.length) * sizeof(T);
      std::shared_ptr<v8::BackingStore> copy = v8::ArrayBuffer::NewBackingStore(isolate, bytes);
      std::memcpy(copy->Data(), this->content.data, bytes);
      this->content.data = static_cast<T *>(copy->Data());
      this->store = std::move(copy);
    }
    return true;
  }

  void reset() {
    this->input.Reset();
    this->store.reset();
    this->content.reset();
  }
};

#endif
