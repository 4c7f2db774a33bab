#include "input.h"

#include <initializer_list>

namespace input64 {

  namespace {

    /** "RoaringBitmap64::method - reason", joined by V8 (no C++ allocation that could fail on this error path). */
    v8::Local<v8::String> messageText(v8::Isolate * isolate, const char * method, const char * reason) {
      v8::Local<v8::String> result = v8::String::Empty(isolate);
      for (const char * piece : {messages64::className, "::", method, " - ", reason}) {
        v8::Local<v8::String> text;
        if (!v8::String::NewFromUtf8(isolate, piece, v8::NewStringType::kNormal).ToLocal(&text)) {
          return v8::String::Empty(isolate);
        }
        result = v8::String::Concat(isolate, result, text);
      }
      return result;
    }

  }  // namespace

  void throwError(v8::Isolate * isolate, const char * method, const char * reason) {
    v8::HandleScope scope(isolate);
    isolate->ThrowException(v8::Exception::Error(messageText(isolate, method, reason)));
  }

  void throwTypeError(v8::Isolate * isolate, const char * method, const char * reason) {
    v8::HandleScope scope(isolate);
    isolate->ThrowException(v8::Exception::TypeError(messageText(isolate, method, reason)));
  }

  void throwRangeError(v8::Isolate * isolate, const char * method, const char * reason) {
    v8::HandleScope scope(isolate);
    isolate->ThrowException(v8::Exception::RangeError(messageText(isolate, method, reason)));
  }

  void throwRefusal(v8::Isolate * isolate, const char * method, Refusal refusal, const char * typeReason,
    const char * rangeReason) {
    if (refusal == Refusal::type) {
      throwTypeError(isolate, method, typeReason);
    } else if (refusal == Refusal::range) {
      throwRangeError(isolate, method, rangeReason);
    }
  }

  Refusal readBound(v8::Local<v8::Value> value, uint64_t & out, bool & atTop) {
    atTop = false;
    if (value->IsBigInt()) {
      v8::Local<v8::BigInt> big = value.As<v8::BigInt>();
      if (big->WordCount() > 2) {
        return Refusal::range;
      }
      int sign = 0;
      int count = 2;
      uint64_t words[2] = {0, 0};
      big->ToWordsArray(&sign, &count, words);
      if (count == 0) {
        out = 0;
        return Refusal::none;
      }
      if (sign != 0) {
        return Refusal::range;
      }
      if (count == 2) {
        if (words[1] == 1 && words[0] == 0) {
          atTop = true;
          out = UINT64_MAX;
          return Refusal::none;
        }
        return Refusal::range;
      }
      out = words[0];
      return Refusal::none;
    }
    return readValue(value, out);
  }

  namespace {

    bool readArray(v8::Isolate * isolate, v8::Local<v8::Array> array, const char * method, ManyValues & out) {
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      const uint32_t length = array->Length();
      out.storage.clear();
      if (!out.storage.reserve(length)) {
        throwError(isolate, method, messages64::outOfMemory);
        return false;
      }
      for (uint32_t i = 0; i < length; ++i) {
        v8::Local<v8::Value> element;
        if (!array->Get(context, i).ToLocal(&element)) {
          return false;
        }
        uint64_t value = 0;
        const Refusal refusal = readValue(element, value);
        if (refusal != Refusal::none) {
          throwRefusal(isolate, method, refusal, messages64::valueType, messages64::valueRange);
          return false;
        }
        static_cast<void>(out.storage.push_back(value));  // within the room reserved
      }
      out.data = out.storage.data();
      out.count = out.storage.size();
      return true;
    }

  }  // namespace

  bool readMany(AddonData * addon, v8::Local<v8::Value> value, const char * method, ManyValues & out) {
    v8::Isolate * isolate = addon->isolate;
    if (value->IsBigUint64Array()) {
      v8utils::TypedArrayContent<uint64_t> content(value);
      out.data = content.data;
      out.count = static_cast<size_t>(content.length);
      return true;
    }
    if (value->IsArray()) {
      return readArray(isolate, value.As<v8::Array>(), method, out);
    }
    if (value->IsObject()) {
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      v8::Local<v8::Value> iterator;
      if (!value.As<v8::Object>()->Get(context, v8::Symbol::GetIterator(isolate)).ToLocal(&iterator)) {
        return false;
      }
      if (iterator->IsFunction()) {
        v8::Local<v8::Value> argv[1] = {value};
        v8::Local<v8::Value> array;
        if (!addon->jsTypes.Array_from.Get(isolate)
               ->Call(context, addon->jsTypes.Array.Get(isolate), 1, argv)
               .ToLocal(&array)) {
          return false;
        }
        if (array->IsArray()) {
          return readArray(isolate, array.As<v8::Array>(), method, out);
        }
      }
    }
    throwTypeError(isolate, method, messages64::valuesType);
    return false;
  }

}  // namespace input64
