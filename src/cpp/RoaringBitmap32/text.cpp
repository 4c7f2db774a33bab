// Text rendering and statistics. Read-only; nothing here is thrown about.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../messages.h"
#include "RoaringBitmap32.h"

namespace {

  constexpr uint64_t DEFAULT_CONTENT_LIMIT = 32000;
  constexpr uint64_t NO_CONTENT_LIMIT = UINT64_MAX;
  constexpr double TWO_POW_64 = 18446744073709551616.0;

  /** A growable byte string that reports allocation failure instead of aborting. */
  class TextBuffer {
   public:
    char * data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    size_t ceiling = SIZE_MAX;  // growth stops doubling here
    bool failed = false;

    TextBuffer() = default;
    ~TextBuffer() { std::free(this->data); }

    TextBuffer(const TextBuffer &) = delete;
    TextBuffer & operator=(const TextBuffer &) = delete;

    bool reserve(size_t wanted) {
      if (wanted <= this->capacity) {
        return true;
      }
      size_t grown = this->capacity < 64 ? 64 : this->capacity * 2;
      if (grown > this->ceiling) {
        grown = this->ceiling;
      }
      if (grown < wanted) {
        grown = wanted;
      }
      char * moved = static_cast<char *>(std::realloc(this->data, grown));
      if (moved == nullptr) {
        this->failed = true;
        return false;
      }
      this->data = moved;
      this->capacity = grown;
      return true;
    }

    bool append(const char * bytes, size_t count) {
      if (!this->reserve(this->length + count)) {
        return false;
      }
      std::memcpy(this->data + this->length, bytes, count);
      this->length += count;
      return true;
    }
  };

  /** Writes value in decimal, ending at end; returns where the digits start. */
  inline char * writeDecimal(char * end, uint32_t value) {
    do {
      *--end = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    return end;
  }

  struct ContentWalk {
    TextBuffer text;
    char separator = '[';
    uint64_t limit = DEFAULT_CONTENT_LIMIT;
    size_t stopLength = 0;  // past this the engine cannot hold the text as a string
  };

  bool appendContentValue(uint32_t value, void * param) {
    auto & walk = *static_cast<ContentWalk *>(param);
    if (walk.text.length >= walk.limit) {
      walk.text.append("...", 3);
      return false;
    }
    if (walk.text.length > walk.stopLength) {
      return false;
    }
    char digits[12];
    char * const digitsEnd = digits + sizeof(digits);
    char * first = writeDecimal(digitsEnd, value);
    *--first = walk.separator;
    walk.separator = ',';
    return walk.text.append(first, static_cast<size_t>(digitsEnd - first));
  }

  /** The RangeError for a text longer than a string can be; names the engine's limit. */
  void throwTextTooLong(v8::Isolate * isolate) {
    char message[160];
    std::snprintf(message, sizeof(message), messages::contentTooLongFormat, v8::String::kMaxLength);
    v8utils::throwRangeError(isolate, message);
  }

  void returnText(const FunctionInfo & info, const char * text, size_t length) {
    v8::Isolate * isolate = info.GetIsolate();
    v8::Local<v8::String> result;
    if (length > static_cast<size_t>(v8::String::kMaxLength)) {
      return throwTextTooLong(isolate);
    }
    if (v8::String::NewFromUtf8(isolate, text, v8::NewStringType::kNormal, static_cast<int>(length)).ToLocal(&result)) {
      info.GetReturnValue().Set(result);
    } else {
      info.GetReturnValue().SetEmptyString();
    }
  }

  /** The length of the uncut text of a non-empty bitmap, from the number of values of each decimal length. */
  uint64_t fullTextLength(const roaring_bitmap_t & bitmap) {
    uint64_t length = roaring_bitmap_get_cardinality(&bitmap) + 1;  // '[' or ',' before each value, then ']'
    uint64_t low = 0;
    uint64_t high = 10;
    for (uint64_t digits = 1; low < (uint64_t{1} << 32); ++digits, low = high, high *= 10) {
      const uint64_t end = high < (uint64_t{1} << 32) ? high : (uint64_t{1} << 32);
      length += digits * roaring_bitmap_range_cardinality(&bitmap, low, end);
    }
    return length;
  }

  inline void setProperty(
    v8::Isolate * isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> target, const char * name,
    v8::Local<v8::Value> value) {
    v8::Local<v8::String> key;
    if (v8utils::internalString(isolate, name).ToLocal(&key)) {
      // An own data property, as an object literal makes: a setter on Object.prototype cannot take the value.
      target->CreateDataProperty(context, key, value).FromMaybe(false);
    }
  }

}  // namespace

void RoaringBitmap32::toString(const FunctionInfo & info) {
  const RoaringBitmap32 * self = unwrapThis(info);
  const uint64_t size = self == nullptr ? 0 : roaring_bitmap_get_cardinality(self->bitmap());
  char text[40];
  const int length = std::snprintf(text, sizeof(text), "RoaringBitmap32:%" PRIu64, size);
  returnText(info, text, length > 0 ? static_cast<size_t>(length) : 0);
}

void RoaringBitmap32::contentToString(const FunctionInfo & info) {
  ContentWalk walk;
  if (info.Length() >= 1) {
    v8::Local<v8::Value> limitArg = info[0];
    if (limitArg->IsNumber()) {
      const double given = limitArg.As<v8::Number>()->Value();
      if (given >= 0) {  // NaN fails too
        walk.limit = given >= TWO_POW_64 ? NO_CONTENT_LIMIT : static_cast<uint64_t>(given);
      }
    }
  }

  const RoaringBitmap32 * self = unwrapThis(info);
  if (self == nullptr || roaring_bitmap_is_empty(self->bitmap())) {
    return returnText(info, "[]", 2);
  }

  // A longer text cannot become a string: refused before the walk when the limit cannot cut it short enough (the
  // cut text is at least limit characters long), else the walk stops past this length.
  walk.stopLength = static_cast<size_t>(v8::String::kMaxLength);
  if (walk.limit >= walk.stopLength && fullTextLength(*self->bitmap()) > walk.stopLength) {
    return throwTextTooLong(info.GetIsolate());
  }
  walk.text.ceiling = walk.stopLength + 64;
  if (!walk.text.reserve(walk.limit < 4096 ? static_cast<size_t>(walk.limit) + 32 : 4096)) {
    return info.GetReturnValue().SetEmptyString();
  }
  roaring_iterate(self->bitmap(), appendContentValue, &walk);
  if (walk.separator == '[') {
    // Cut before the first value: show an opened list.
    walk.text.length = 0;
    walk.text.append("[...", 4);
  }
  walk.text.append("]", 1);
  if (walk.text.failed) {
    return info.GetReturnValue().SetEmptyString();
  }
  returnText(info, walk.text.data, walk.text.length);
}

void RoaringBitmap32::statistics(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const RoaringBitmap32 * self = unwrapThis(info);

  // The compact form reports the containers it stands for.
  const bitmap32::SparseValues * compact = self->compact();
  const bitmap32::engine::Statistics stats =
    compact != nullptr ? compact->statistics() : bitmap32::engine::statistics(*self->bitmap());

  v8::Local<v8::Object> result = v8::Object::New(isolate);
  auto u32 = [isolate](uint32_t value) -> v8::Local<v8::Value> { return v8::Integer::NewFromUnsigned(isolate, value); };
  auto u64 = [isolate](uint64_t value) -> v8::Local<v8::Value> {
    return v8::Number::New(isolate, static_cast<double>(value));
  };
  setProperty(isolate, context, result, "containers", u32(stats.containers));
  setProperty(isolate, context, result, "arrayContainers", u32(stats.arrayContainers));
  setProperty(isolate, context, result, "runContainers", u32(stats.runContainers));
  setProperty(isolate, context, result, "bitsetContainers", u32(stats.bitsetContainers));
  setProperty(isolate, context, result, "valuesInArrayContainers", u64(stats.valuesInArrayContainers));
  setProperty(isolate, context, result, "valuesInRunContainers", u64(stats.valuesInRunContainers));
  setProperty(isolate, context, result, "valuesInBitsetContainers", u64(stats.valuesInBitsetContainers));
  setProperty(isolate, context, result, "bytesInArrayContainers", u64(stats.bytesInArrayContainers));
  setProperty(isolate, context, result, "bytesInRunContainers", u64(stats.bytesInRunContainers));
  setProperty(isolate, context, result, "bytesInBitsetContainers", u64(stats.bytesInBitsetContainers));
  setProperty(isolate, context, result, "maxValue", u32(stats.maxValue));
  setProperty(isolate, context, result, "minValue", u32(stats.minValue));
  setProperty(isolate, context, result, "sumOfAllValues", u64(stats.sumOfAllValues));
  setProperty(isolate, context, result, "size", u64(stats.cardinality));
  info.GetReturnValue().Set(result);
}
