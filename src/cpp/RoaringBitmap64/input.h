#ifndef BITMAP32_ROARINGBITMAP64_INPUT_H
#define BITMAP32_ROARINGBITMAP64_INPUT_H

// Reading 64-bit values from JavaScript: a bigint from 0 to 2^64 - 1, or a number that is a safe integer >= 0.
// Nothing is coerced; anything else is refused with an error naming the method.

#include <cmath>
#include <cstdlib>
#include <memory>

#include "../AddonData.h"
#include "../v8utils.h"
#include "../messages.h"

namespace input64 {

  enum class Refusal { none, type, range };

  constexpr double maxSafeInteger = 9007199254740991.0;

  inline Refusal readValue(v8::Local<v8::Value> value, uint64_t & out) {
    if (value->IsBigInt()) {
      bool lossless = false;
      out = value.As<v8::BigInt>()->Uint64Value(&lossless);
      return lossless ? Refusal::none : Refusal::range;
    }
    if (value->IsNumber()) {
      const double d = value.As<v8::Number>()->Value();
      if (!(d >= 0 && d <= maxSafeInteger) || std::trunc(d) != d) {  // NaN fails the first test
        return Refusal::range;
      }
      out = static_cast<uint64_t>(d);
      return Refusal::none;
    }
    return Refusal::type;
  }

  /** A range bound: 0 to 2^64 inclusive; atTop is set for 2^64, which does not fit out. */
  Refusal readBound(v8::Local<v8::Value> value, uint64_t & out, bool & atTop);

  /** Throws the error for a refusal, "RoaringBitmap64::<method> - <reason>". */
  void throwRefusal(v8::Isolate * isolate, const char * method, Refusal refusal, const char * typeReason,
    const char * rangeReason);

  void throwError(v8::Isolate * isolate, const char * method, const char * reason);
  void throwTypeError(v8::Isolate * isolate, const char * method, const char * reason);
  void throwRangeError(v8::Isolate * isolate, const char * method, const char * reason);

  /** Reads one value argument (undefined when missing), throwing for a refused one; false after throwing. */
  inline bool valueArgument(
    const v8::FunctionCallbackInfo<v8::Value> & info, int index, const char * method, uint64_t & out) {
    const Refusal refusal = readValue(info[index], out);
    if (refusal == Refusal::none) {
      return true;
    }
    throwRefusal(info.GetIsolate(), method, refusal, messages64::valueType, messages64::valueRange);
    return false;
  }

  /** A range [start, end) read from two bound arguments, as its first and last value when it is not empty. */
  struct Range {
    bool empty = true;
    uint64_t first = 0;
    uint64_t last = 0;  // inclusive
  };
  /** Reads info[0] and info[1] as bounds (undefined when allowMissing: 0 and 2^64); false after throwing. */
  bool readRange(const v8::FunctionCallbackInfo<v8::Value> & info, const char * method, Range & range,
    bool allowMissing = false);

  /**
   * A new BigUint64Array of count elements, their memory at data (uninitialised); false, with the error thrown
   * naming method, when it cannot be made.
   */
  bool newBigUint64Array(v8::Isolate * isolate, const char * method, uint64_t count,
    v8::Local<v8::BigUint64Array> & array, uint64_t *& data);

  /**
   * The values of a bulk argument: a BigUint64Array is read in place (view points into it; nothing may run
   * JavaScript while it is used), anything else is read into storage. False after throwing.
   */
  struct ManyValues {
    const uint64_t * data = nullptr;
    size_t count = 0;

    /** Appends a value read from JavaScript; false when memory ran out. Grows as values arrive, never ahead. */
    bool push(uint64_t value);

   private:
    struct Free {
      void operator()(uint64_t * p) const { std::free(p); }
    };
    std::unique_ptr<uint64_t, Free> storage;
    size_t capacity = 0;
  };
  bool readMany(AddonData * addon, v8::Local<v8::Value> value, const char * method, ManyValues & out);

}  // namespace input64

#endif
