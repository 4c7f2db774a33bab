#ifndef BITMAP32_ROARINGBITMAP64_H
#define BITMAP32_ROARINGBITMAP64_H

#include "../AddonData.h"
#include "../WrappedObject.h"
#include "../core/bitmap64/buckets.h"
#include "../core/bitmap64/codec.h"
#include "../core/bitmap64/frozen.h"
#include "../core/bitmap64/read_pin.h"
#include "../v8utils.h"

using FunctionInfo = v8::FunctionCallbackInfo<v8::Value>;

/**
 * The native record behind one JavaScript RoaringBitmap64. Owned by its wrapper through a weak handle.
 *
 * A frozen record reads a view over bytes it does not own (core/bitmap64/frozen.h): its buckets are built over the
 * view at the first read (makeReadable) and their bitmaps are the view's. Every change goes through change(),
 * unpinned() or replace(), which change nothing on a frozen record; the methods that JavaScript calls refuse a frozen
 * receiver with a TypeError naming the method before they get that far (guards.h).
 */
class RoaringBitmap64 : public WrappedObject<RoaringBitmap64> {
 public:
  explicit RoaringBitmap64(AddonData * addon) : WrappedObject(addon) {}
  ~RoaringBitmap64();

  static LiveList<RoaringBitmap64> & liveList(AddonData * addon) { return addon->liveBitmaps64; }

  const bitmap64::Buckets & content() const { return this->buckets; }
  uint64_t currentVersion() const { return this->version; }

  /**
   * Every change goes through here: fn(buckets) changes the content and returns whether memory sufficed; the
   * version counter (which open iterators watch), the size cache and the memory report follow. work is about how
   * many values or containers the change touched (UINT64_MAX when unknown).
   */
  template <typename Change>
  bool change(Change fn, uint64_t work = UINT64_MAX) {
    if (this->isFrozen()) {
      return false;
    }
    if (this->readPin != nullptr && !bitmap64::ReadPin64::letGo(this->readPin, this->buckets, true)) {
      return false;
    }
    const bool ok = fn(this->buckets);
    ++this->version;
    this->noteWork(work);
    return ok;
  }

  /**
   * The number of values ahead of each bucket, and the total last: counted once per version (counting walks every
   * container), for size, rank and select. Empty when memory ran out (counted again on the next call).
   */
  const bitmap64::Vector<uint64_t> & countsBefore() {
    if (this->countsVersion != this->version && this->buckets.countBefore(this->counts)) {
      this->countsVersion = this->version;
    }
    return this->counts;
  }

  /** The number of values. */
  uint64_t size() {
    const bitmap64::Vector<uint64_t> & counts = this->countsBefore();
    return counts.empty() ? this->buckets.cardinality() : counts.back();
  }

  /** The record of a value that is a RoaringBitmap64 of this environment, or null. */
  static RoaringBitmap64 * tryUnwrap(AddonData * addon, v8::Local<v8::Value> value);
  static RoaringBitmap64 * unwrapThis(const FunctionInfo & info) {
    return RoaringBitmap64::unwrap(info.This());
  }
  /** A new, empty RoaringBitmap64 and its record; false (with an exception pending) when it cannot be made. */
  static bool newInstance(AddonData * addon, v8::Local<v8::Object> & object, RoaringBitmap64 *& record);

  static void Init(AddonData * addon, v8::Local<v8::Object> exports);
  static void New(const FunctionInfo & info);
  static void size_getter(v8::Local<v8::Name> property, const v8::PropertyCallbackInfo<v8::Value> & info);
  static void isEmpty_getter(v8::Local<v8::Name> property, const v8::PropertyCallbackInfo<v8::Value> & info);

  // Single values (values.cpp)
  static void has(const FunctionInfo & info);
  static void add(const FunctionInfo & info);
  static void tryAdd(const FunctionInfo & info);
  static void remove(const FunctionInfo & info);
  static void removeChecked(const FunctionInfo & info);
  static void clear(const FunctionInfo & info);

  /** The fast function V8 may call for a single-value callback from optimized code, or null (values.cpp). */
  static const v8::CFunction * fastFunction(v8::FunctionCallback method);
  /** add's fast function, which changes the bitmap and answers nothing: for the function add calls (bitmap64.js). */
  static const v8::CFunction * fastAdd();

  // The single-value changes, shared by the callbacks and the fast functions; false when memory ran out.
  bool hasValue(uint64_t value) const { return this->buckets.contains(value); }
  bool addValue(uint64_t value, bool & added);
  bool removeValue(uint64_t value, bool & removed);

  // Bulk input and output (bulk.cpp)
  static void addMany(const FunctionInfo & info);
  static void removeMany(const FunctionInfo & info);
  static void toArray(const FunctionInfo & info);
  static void toBigUint64Array(const FunctionInfo & info);
  static void toJSON(const FunctionInfo & info);
  /** A new BigUint64Array of the values, ascending; false (with the error thrown, naming method) when it fails. */
  bool newValuesArray(const char * method, v8::Local<v8::BigUint64Array> & array);
  /** The own property that deep equality reads the values through (equality.cpp). */
  static void addValuesView(v8::Isolate * isolate, v8::Local<v8::ObjectTemplate> instanceTemplate);
  static void clone(const FunctionInfo & info);

  // Navigation and extraction (navigation.cpp)
  static void nextAbsentValue(const FunctionInfo & info);
  static void previousAbsentValue(const FunctionInfo & info);
  static void rangeBigUint64Array(const FunctionInfo & info);
  static void sliceByRank(const FunctionInfo & info);
  static void readBatch(const FunctionInfo & info);

  // Ranges (ranges.cpp)
  static void addRange(const FunctionInfo & info);
  static void removeRange(const FunctionInfo & info);
  static void hasRange(const FunctionInfo & info);
  static void rangeCardinality(const FunctionInfo & info);
  static void flipRange(const FunctionInfo & info);
  static void fromRangeStatic(const FunctionInfo & info);

  // How the set is stored (statistics.cpp)
  static void statistics(const FunctionInfo & info);

  // Queries (queries.cpp)
  static void minimum(const FunctionInfo & info);
  static void maximum(const FunctionInfo & info);
  static void rank(const FunctionInfo & info);
  static void select(const FunctionInfo & info);
  static void nextValue(const FunctionInfo & info);
  static void previousValue(const FunctionInfo & info);
  static void runOptimize(const FunctionInfo & info);
  static void shrinkToFit(const FunctionInfo & info);

  // Algebra and comparisons (algebra.cpp)
  static void andInPlace(const FunctionInfo & info);
  static void orInPlace(const FunctionInfo & info);
  static void xorInPlace(const FunctionInfo & info);
  static void andNotInPlace(const FunctionInfo & info);
  static void andStatic(const FunctionInfo & info);
  static void orStatic(const FunctionInfo & info);
  static void xorStatic(const FunctionInfo & info);
  static void andNotStatic(const FunctionInfo & info);
  static void andCardinality(const FunctionInfo & info);
  static void orCardinality(const FunctionInfo & info);
  static void andNotCardinality(const FunctionInfo & info);
  static void xorCardinality(const FunctionInfo & info);
  static void jaccardIndex(const FunctionInfo & info);
  static void isSubset(const FunctionInfo & info);
  static void isStrictSubset(const FunctionInfo & info);
  static void isEqual(const FunctionInfo & info);
  static void intersects(const FunctionInfo & info);

  // The language's Set methods with a bitmap argument; undefined for any other (setmethods.cpp)
  static void unionWithBitmap(const FunctionInfo & info);
  static void intersectionWithBitmap(const FunctionInfo & info);
  static void differenceWithBitmap(const FunctionInfo & info);
  static void symmetricDifferenceWithBitmap(const FunctionInfo & info);
  static void isSubsetOfBitmap(const FunctionInfo & info);
  static void isSupersetOfBitmap(const FunctionInfo & info);
  static void isDisjointFromBitmap(const FunctionInfo & info);

  // Many inputs (many.cpp)
  static void orManyStatic(const FunctionInfo & info);
  static void xorManyStatic(const FunctionInfo & info);
  static void andManyStatic(const FunctionInfo & info);

  // Byte form (serialization.cpp)
  static void getSerializationSizeInBytes(const FunctionInfo & info);
  static void serialize(const FunctionInfo & info);
  static void deserializeStatic(const FunctionInfo & info);
  static void deserializeStaticAsync(const FunctionInfo & info);
  static void deserializeNavigableMapStatic(const FunctionInfo & info);
  static void serializeInto(const FunctionInfo & info);
  static void serializedSizeOfStatic(const FunctionInfo & info);
  /** Why bytes were refused: memory, or what they look like when they are a layout of Java's not read here. */
  static const char * decodeFailure(bitmap64::DecodeResult result, const unsigned char * data, size_t length);
  static void deserializeParallelStaticAsync(const FunctionInfo & info);

  /**
   * The asynchronous set algebra (algebra_async.cpp): (op, inputs, callback, slices), op an index of
   * v8utils::AlgebraOp; index.js defines the members over it.
   */
  static void algebraStaticAsync(const FunctionInfo & info);

  /**
   * JavaScript thread: pins the buckets for a pool job, which reads them through the pin until it releases it; the
   * content may go on changing meanwhile (change() lets go of the pinned buckets first). Null when memory ran out.
   */
  /**
   * replace for buckets measured where they were built (storageBytes and containers as Buckets::storageBytes gives
   * them): a set built on a pool thread is not walked again on this one.
   */
  void replaceMeasured(bitmap64::Buckets && built, int64_t storageBytes, uint64_t containers);

  /**
   * Before a change made directly to the buckets (the single-value fast paths): a pool job's pin is let go of first,
   * the record going on with a copy. False when memory for the copy ran out (nothing may then be changed).
   */
  bool unpinned() {
    return !this->isFrozen() &&
           (this->readPin == nullptr || bitmap64::ReadPin64::letGo(this->readPin, this->buckets, true));
  }

  bitmap64::ReadPin64 * pinForReading() { return bitmap64::ReadPin64::acquire(this->buckets, this->readPin); }

  /** Replaces the content with buckets decoded elsewhere (the storage is taken over, not copied). */
  void replace(bitmap64::Buckets && decoded) {
    if (this->isFrozen()) {
      return;
    }
    bitmap64::ReadPin64::letGo(this->readPin, this->buckets, false);
    this->change([&decoded](bitmap64::Buckets & b) {
      b = std::move(decoded);
      return true;
    });
  }

  // Frozen views over bytes (views.cpp)

  /** True for a view over bytes (view): never changed. */
  bool isFrozen() const { return this->frozen != nullptr; }
  /** False while a view's containers have not been checked yet. */
  bool isReadable() const { return this->frozen == nullptr || this->frozen->readable(); }
  /** Checks a view's containers before their first read; false after throwing the decoder's error. */
  bool makeReadable();
  static void viewStatic(const FunctionInfo & info);
  /**
   * A new RoaringBitmap64 frozen over the portable 64-bit image at image[0, length), whose bytes owner keeps; empty
   * after throwing (the decoder's error for a damaged header).
   */
  static v8::MaybeLocal<v8::Object> newView(AddonData * addon,
    bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> owner, const unsigned char * image, size_t length);
  static void isFrozen_getter(const FunctionInfo & info);
  /** The method a guarded callback of the prototype stands for, for the message that refuses a frozen receiver. */
  static const char * memberName(v8::FunctionCallback guarded);

 private:
  bitmap64::Buckets buckets;
  /** The view this record reads, or null for an ordinary bitmap. */
  std::unique_ptr<bitmap64::FrozenImage64> frozen;

  /** Makes this new, empty record a view over image; false when it is not new. */
  bool freeze(std::unique_ptr<bitmap64::FrozenImage64> image);
  /** Reports the view's native memory to the engine. */
  void reportFrozen();

  uint64_t version = 0;
  /** The pin of pool jobs reading the buckets, or null; the buckets are not changed while there is one. */
  bitmap64::ReadPin64 * readPin = nullptr;
  bitmap64::Vector<uint64_t> counts;
  uint64_t countsVersion = UINT64_MAX;  // the version counts were made at; never a real version

  /** Native bytes last reported to the engine, and the work done by changes since they were measured. */
  int64_t reportedMemory = 0;
  uint64_t workSinceMeasure = 0;
  uint64_t containersAtMeasure = 0;

  /** Measures the footprint once the work since the last measure outweighs the walk that measuring is. */
  void noteWork(uint64_t work);
};

#endif
