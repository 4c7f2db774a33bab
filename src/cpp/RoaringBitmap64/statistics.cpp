// statistics(): how the set is stored, bucket by bucket and container by container, with the bytes it takes.
#include "../core/bitmap64/codec.h"
#include "../core/engine/engine.h"
#include "RoaringBitmap64.h"

namespace {

  // Walks the bitmap's buckets once, adding each into one Totals, and then copies the sums into a
  // plain JavaScript object. Small buckets hold no containers of their own, so addSmall works out
  // the figures from their values; for full ones addFull adds up what the 32-bit engine reports.
  // The storage size, serialized size and value count come from the bitmap itself, not from these
  // sums. If a property cannot be set, the method stops and returns no object.
  struct Totals {
    uint64_t buckets = 0;
    uint64_t smallBuckets = 0;
    uint64_t containers = 0;
    uint64_t arrayContainers = 0;
    uint64_t runContainers = 0;
    uint64_t bitsetContainers = 0;
    uint64_t valuesInArrayContainers = 0;
    uint64_t valuesInRunContainers = 0;
    uint64_t valuesInBitsetContainers = 0;
    uint64_t bytesInArrayContainers = 0;
    uint64_t bytesInRunContainers = 0;
    uint64_t bytesInBitsetContainers = 0;
  };

  /** A small bucket counts as what it stands for: its values in array containers, one per 2^16-value chunk. */
  void addSmall(const bitmap64::Bucket & b, Totals & t) {
    const uint32_t * lows = b.smallLows();
    uint64_t chunks = 0;
    for (uint32_t k = 0; k < b.smallCount(); ++k) {
      // Counts a chunk wherever the upper 16 bits differ from the previous value's, which needs
      // the lows in ascending order. Lows 5, 9, 65536 and 65541 have upper halves 0, 0, 1 and 1,
      // so they make 2 chunks. The k == 0 test comes first and keeps lows[k - 1] inside the array.
      if (k == 0 || (lows[k] >> 16) != (lows[k - 1] >> 16)) {
        ++chunks;
      }
    }
    ++t.smallBuckets;
    t.containers += chunks;
    t.arrayContainers += chunks;
    t.valuesInArrayContainers += b.smallCount();
    // An array container stores the low 16 bits of each value, so 4 values count as 8 bytes,
    // though the bucket itself holds them as 32-bit lows.
    t.bytesInArrayContainers += 2 * uint64_t{b.smallCount()};
  }

  // Only for buckets that are not small, since it dereferences the bucket's bitmap. smallBuckets
  // stays as it is, so the number of full buckets is buckets minus smallBuckets.
  void addFull(const bitmap64::Bucket & b, Totals & t) {
    const bitmap32::engine::Statistics s = bitmap32::engine::statistics(*b.bitmap());
    t.containers += s.containers;
    t.arrayContainers += s.arrayContainers;
    t.runContainers += s.runContainers;
    t.bitsetContainers += s.bitsetContainers;
    t.valuesInArrayContainers += s.valuesInArrayContainers;
    t.valuesInRunContainers += s.valuesInRunContainers;
    t.valuesInBitsetContainers += s.valuesInBitsetContainers;
    t.bytesInArrayContainers += s.bytesInArrayContainers;
    t.bytesInRunContainers += s.bytesInRunContainers;
    t.bytesInBitsetContainers += s.bytesInBitsetContainers;
  }

}  // namespace

void RoaringBitmap64::statistics(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  RoaringBitmap64 * self = unwrapThis(info);
  Totals t;
  for (const bitmap64::Bucket & b : self->buckets.list) {
    ++t.buckets;
    if (b.isSmall()) {
      addSmall(b, t);
    } else {
      addFull(b, t);
    }
  }
  // The rows become properties in this order; a new figure needs only a row here.
  const struct {
    const char * name;
    uint64_t value;
  } counts[] = {
    {"buckets", t.buckets},
    {"smallBuckets", t.smallBuckets},
    {"containers", t.containers},
    {"arrayContainers", t.arrayContainers},
    {"runContainers", t.runContainers},
    {"bitsetContainers", t.bitsetContainers},
    {"valuesInArrayContainers", t.valuesInArrayContainers},
    {"valuesInRunContainers", t.valuesInRunContainers},
    {"valuesInBitsetContainers", t.valuesInBitsetContainers},
    {"bytesInArrayContainers", t.bytesInArrayContainers},
    {"bytesInRunContainers", t.bytesInRunContainers},
    {"bytesInBitsetContainers", t.bytesInBitsetContainers},
    {"storageBytes", static_cast<uint64_t>(self->buckets.storageBytes())},
    {"serializedBytes", bitmap64::serializedSize(self->buckets)},
    {"size", self->size()},
  };
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  // CreateDataProperty defines an own property directly, so a setter on Object.prototype is not
  // run. False means that the key or the property could not be made.
  auto set = [&](const char * name, v8::Local<v8::Value> value) {
    v8::Local<v8::String> key;
    return v8utils::internalString(isolate, name).ToLocal(&key) && result->CreateDataProperty(context, key, value).FromMaybe(false);
  };
  for (const auto & count : counts) {
    if (!set(count.name, v8::Number::New(isolate, static_cast<double>(count.value)))) {
      return;
    }
  }
  // The extremes as bigints, undefined for the empty set, as minimum() and maximum() give them.
  const bool empty = self->buckets.empty();
  v8::Local<v8::Value> undefined = v8::Undefined(isolate);
  // The empty test guards the calls, so minimum() and maximum() are not asked of an empty set.
  // Bigints keep values above 2^53 exact, where a double would round.
  if (!set("minValue", empty ? undefined : v8::BigInt::NewFromUnsigned(isolate, self->buckets.minimum()).As<v8::Value>()) ||
      !set("maxValue", empty ? undefined : v8::BigInt::NewFromUnsigned(isolate, self->buckets.maximum()).As<v8::Value>())) {
    return;
  }
  info.GetReturnValue().Set(result);
}
