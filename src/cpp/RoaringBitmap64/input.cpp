/*
 * Turns JavaScript arguments into 64-bit values, ranges and bulk lists, and makes the errors and
 * result arrays that go back. readBound only classifies a bad value as a Refusal; the callers that
 * know the method name turn it into a TypeError or RangeError. When a reader that takes a method
 * name returns false, an exception is already pending and its caller must return without throwing
 * another. Bulk input goes through readMany, which either points into the caller's memory or
 * gathers values one by one with push.
 */
#include "input.h"

#include <memory>
#include <string>

namespace input64 {

  namespace {

    v8::Local<v8::String> messageText(v8::Isolate * isolate, const char * method, const char * reason) {
      const std::string text = std::string(messages64::className) + "::" + method + " - " + reason;
      v8::Local<v8::String> result;
      // An error must still be thrown when the string cannot be made, so a failed conversion falls
      // back to an empty message instead of an empty handle.
      if (!v8::String::NewFromUtf8(isolate, text.c_str(), v8::NewStringType::kNormal).ToLocal(&result)) {
        result = v8::String::Empty(isolate);
      }
      return result;
    }

  }  // namespace

  // Throwing only leaves the exception pending in the isolate; C++ execution goes on, so callers
  // have to return themselves.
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

  // A bigint is read word by word because 2^64 needs a 65th bit. Numbers go to readValue, which
  // stops at 2^53 - 1, so atTop stays false for them.
  Refusal readBound(v8::Local<v8::Value> value, uint64_t & out, bool & atTop) {
    atTop = false;
    if (value->IsBigInt()) {
      v8::Local<v8::BigInt> big = value.As<v8::BigInt>();
      // Tested first so that the two-word buffer below holds the whole magnitude.
      if (big->WordCount() > 2) {
        return Refusal::range;
      }
      int sign = 0;
      int count = 2;
      uint64_t words[2] = {0, 0};
      big->ToWordsArray(&sign, &count, words);
      // 0n has no words at all.
      if (count == 0) {
        out = 0;
        return Refusal::none;
      }
      // The words hold only the magnitude: without this test -1n would be read as 1.
      if (sign != 0) {
        return Refusal::range;
      }
      if (count == 2) {
        // Words run from least to most significant, so 2^64 is {0, 1}, while 2^64 + 1 is {1, 1}
        // and is refused.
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

  bool readRange(const v8::FunctionCallbackInfo<v8::Value> & info, const char * method, Range & range,
    bool allowMissing) {
    uint64_t bounds[2] = {0, 0};
    // A missing end stands for 2^64. For an end that is given, readBound clears the flag first, so
    // the default cannot leak into it.
    bool atTop[2] = {false, allowMissing};
    for (int k = 0; k < 2; ++k) {
      if (allowMissing && info[k]->IsUndefined()) {
        continue;
      }
      const Refusal refusal = readBound(info[k], bounds[k], atTop[k]);
      if (refusal != Refusal::none) {
        throwRefusal(info.GetIsolate(), method, refusal, messages64::boundType, messages64::boundRange);
        return false;
      }
    }
    const uint64_t start = bounds[0], end = bounds[1];
    // With atTop set the bound is only a placeholder, UINT64_MAX, so the flags decide before the
    // numbers do. [2^64 - 1, 2^64) has start == end here yet holds one value, and a start of 2^64
    // leaves nothing.
    if (atTop[0] || (!atTop[1] && start >= end)) {
      range.empty = true;
      return true;
    }
    range.empty = false;
    range.first = start;
    // [3, 10) gives first 3 and last 9. end - 1 cannot wrap, since end is above start here.
    range.last = atTop[1] ? UINT64_MAX : end - 1;
    return true;
  }

  namespace {

    // The length of an array says nothing about how many values it holds (a = []; a.length = 2 ** 32 - 1), so
    // storage grows as values are read and a bad element is refused before much is allocated.
    bool readArray(v8::Isolate * isolate, v8::Local<v8::Array> array, const char * method, ManyValues & out) {
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      const uint32_t length = array->Length();
      for (uint32_t i = 0; i < length; ++i) {
        v8::Local<v8::Value> element;
        // Get can run a getter, whose exception is then left pending. If the array shrinks
        // meanwhile, the missing elements normally read as undefined and are refused as a wrong
        // type.
        if (!array->Get(context, i).ToLocal(&element)) {
          return false;
        }
        uint64_t value = 0;
        const Refusal refusal = readValue(element, value);
        if (refusal != Refusal::none) {
          throwRefusal(isolate, method, refusal, messages64::valueType, messages64::valueRange);
          return false;
        }
        if (!out.push(value)) {
          throwError(isolate, method, messages64::outOfMemory);
          return false;
        }
      }
      return true;
    }

  }  // namespace

  bool newBigUint64Array(v8::Isolate * isolate, const char * method, uint64_t count,
    v8::Local<v8::BigUint64Array> & array, uint64_t *& data) {
    // Comes before the cast and the multiplication by 8 below, which rely on a bounded count.
    if (count > v8compat::maxTypedArrayLength<uint64_t>()) {
      throwRangeError(isolate, method, messages64::arrayTooLarge);
      return false;
    }
    std::unique_ptr<v8::BackingStore> store =
      v8::ArrayBuffer::NewBackingStore(isolate, static_cast<size_t>(count) * sizeof(uint64_t));
    // An empty store may have a null pointer; that is a failure only when elements were asked for.
    if (!store || (count != 0 && store->Data() == nullptr)) {
      throwError(isolate, method, messages64::outOfMemory);
      return false;
    }
    // Taken before the store is moved away. The pointer stays usable as long as the array's buffer
    // is alive and attached.
    data = static_cast<uint64_t *>(store->Data());
    array = v8::BigUint64Array::New(v8::ArrayBuffer::New(isolate, std::move(store)), 0, static_cast<size_t>(count));
    return true;
  }

  // Capacity goes 64, 128, 256 and so on, so the cost of copying stays constant per value on
  // average. When growth fails, the values already held and their storage are left as they were.
  bool ManyValues::push(uint64_t value) {
    if (this->count == this->capacity) {
      const size_t grown = this->capacity == 0 ? 64 : this->capacity * 2;
      if (grown > SIZE_MAX / sizeof(uint64_t)) {
        return false;
      }
      void * moved = std::realloc(this->storage.get(), grown * sizeof(uint64_t));
      if (moved == nullptr) {
        return false;
      }
      // realloc has already freed or reused the old block, so ownership is dropped without freeing
      // it; a plain reset would free it a second time.
      static_cast<void>(this->storage.release());
      this->storage.reset(static_cast<uint64_t *>(moved));
      this->capacity = grown;
      // The block may have moved, so the public pointer has to follow it.
      this->data = this->storage.get();
    }
    this->storage.get()[this->count++] = value;
    return true;
  }

  // BigUint64Array is tested first because it is iterable too and would otherwise be copied. Other
  // iterables become an array through Array.from and then take the same path as arrays.
  // Primitives, strings included, are refused.
  bool readMany(AddonData * addon, v8::Local<v8::Value> value, const char * method, ManyValues & out) {
    v8::Isolate * isolate = addon->isolate;
    if (value->IsBigUint64Array()) {
      v8utils::TypedArrayContent<uint64_t> content(value);
      // Only a view: storage stays empty, so push must not be called on out afterwards.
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
