#ifndef BITMAP32_V8UTILS_H
#define BITMAP32_V8UTILS_H

#include <node.h>
#include <v8.h>

#include "v8compat.h"

#include <cstddef>
#include <cstdint>

namespace v8utils {

  inline void throwError(v8::Isolate * isolate, const char * message) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::String> text;
    if (!v8::String::NewFromUtf8(isolate, message, v8::NewStringType::kNormal).ToLocal(&text)) {
      text = v8::String::Empty(isolate);
    }
    isolate->ThrowException(v8::Exception::Error(text));
  }

  inline void throwTypeError(v8::Isolate * isolate, const char * message) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::String> text;
    if (!v8::String::NewFromUtf8(isolate, message, v8::NewStringType::kNormal).ToLocal(&text)) {
      text = v8::String::Empty(isolate);
    }
    isolate->ThrowException(v8::Exception::TypeError(text));
  }

  inline void throwRangeError(v8::Isolate * isolate, const char * message) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::String> text;
    if (!v8::String::NewFromUtf8(isolate, message, v8::NewStringType::kNormal).ToLocal(&text)) {
      text = v8::String::Empty(isolate);
    }
    isolate->ThrowException(v8::Exception::RangeError(text));
  }

  /** An internalized UTF-8 string, empty when the engine cannot make it. */
  inline v8::MaybeLocal<v8::String> internalString(v8::Isolate * isolate, const char * text) {
    return v8::String::NewFromUtf8(isolate, text, v8::NewStringType::kInternalized);
  }

  namespace detail {
    inline void defineField(
      v8::Isolate * isolate, v8::Local<v8::Object> target, const char * name, v8::Local<v8::Value> value, bool enumerable) {
      v8::HandleScope scope(isolate);
      v8::PropertyDescriptor descriptor(value, false);
      descriptor.set_configurable(false);
      descriptor.set_enumerable(enumerable);
      v8::Local<v8::String> key;
      if (!internalString(isolate, name).ToLocal(&key)) {
        return;
      }
      // A definition the engine refuses (an existing non-configurable property) is skipped silently.
      target->DefineProperty(isolate->GetCurrentContext(), key, descriptor).FromMaybe(false);
    }
  }  // namespace detail

  /** Not enumerable, not writable, not configurable. */
  inline void defineHiddenField(
    v8::Isolate * isolate, v8::Local<v8::Object> target, const char * name, v8::Local<v8::Value> value) {
    detail::defineField(isolate, target, name, value, false);
  }

  /** Enumerable, not writable, not configurable. */
  inline void defineReadonlyField(
    v8::Isolate * isolate, v8::Local<v8::Object> target, const char * name, v8::Local<v8::Value> value) {
    detail::defineField(isolate, target, name, value, true);
  }

  inline void defineHiddenFunction(
    v8::Isolate * isolate,
    v8::Local<v8::Object> target,
    const char * name,
    v8::FunctionCallback callback,
    v8::Local<v8::Value> data = v8::Local<v8::Value>()) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::String> key;
    if (!internalString(isolate, name).ToLocal(&key)) {
      return;
    }
    v8::Local<v8::FunctionTemplate> tpl = v8::FunctionTemplate::New(isolate, callback, data);
    tpl->SetClassName(key);
    v8::Local<v8::Function> fn;
    if (tpl->GetFunction(isolate->GetCurrentContext()).ToLocal(&fn)) {
      defineHiddenField(isolate, target, name, fn);
    }
  }

  /**
   * A function made from functionTemplate under the registered symbol Symbol.for(key): not enumerable, not
   * writable, not configurable.
   */
  inline void defineSymbolFunction(v8::Isolate * isolate, v8::Local<v8::Object> target, const char * key,
    v8::Local<v8::FunctionTemplate> functionTemplate) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::String> name;
    v8::Local<v8::Function> fn;
    if (!v8utils::internalString(isolate, key).ToLocal(&name) || !functionTemplate->GetFunction(context).ToLocal(&fn)) {
      return;
    }
    const auto attributes = static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontEnum | v8::DontDelete);
    target->DefineOwnProperty(context, v8::Symbol::For(isolate, name), fn, attributes).FromMaybe(false);
  }

  /** defineSymbolFunction for a plain function of callback. */
  inline void defineSymbolFunction(v8::Isolate * isolate, v8::Local<v8::Object> target, const char * key,
    v8::FunctionCallback callback, v8::Local<v8::Value> data) {
    defineSymbolFunction(isolate, target, key, v8::FunctionTemplate::New(isolate, callback, data));
  }

  /**
   * A pointer-and-count view over the memory of an array-buffer view. Owns nothing: whoever builds it keeps the
   * array reachable for as long as data is used.
   */
  template <typename T>
  class TypedArrayContent {
   public:
    uint64_t length = 0;
    T * data = nullptr;

    TypedArrayContent() = default;

    explicit TypedArrayContent(v8::Local<v8::Value> value) { this->set(value); }

    bool set(v8::Local<v8::Value> value) {
      if (value.IsEmpty() || !value->IsArrayBufferView()) {
        this->reset();
        return false;
      }
      this->setView(value.As<v8::ArrayBufferView>());
      return true;
    }

    /** For a value already known to be an array-buffer view. */
    void setView(v8::Local<v8::ArrayBufferView> view) {
      this->length = view->ByteLength() / sizeof(T);
      char * base = static_cast<char *>(view->Buffer()->Data());
      this->data = base == nullptr ? nullptr : reinterpret_cast<T *>(base + view->ByteOffset());
      if (this->data == nullptr) {
        this->length = 0;
      }
    }

    void reset() {
      this->length = 0;
      this->data = nullptr;
    }
  };

  /** Reads the aligned pointer that a wrapper object keeps in internal field 0. */
  template <typename T>
  inline T * unwrapHolder(v8::Local<v8::Object> holder) {
    return static_cast<T *>(v8compat::internalPointer(holder, 0));
  }

}  // namespace v8utils

#endif
