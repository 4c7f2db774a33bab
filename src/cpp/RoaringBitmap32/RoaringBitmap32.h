#ifndef BITMAP32_ROARINGBITMAP32_H
#define BITMAP32_ROARINGBITMAP32_H

#include <roaring/roaring.h>

#include "../AddonData.h"
#include "../WrappedObject.h"
#include "../core/engine/engine.h"
#include "../core/engine/frozen.h"
#include "../core/pending_values.h"
#include "../core/sparse_values.h"
#include "../v8utils.h"

using FunctionInfo = v8::FunctionCallbackInfo<v8::Value>;

/**
 * The native record behind one JavaScript RoaringBitmap32. Owned by its wrapper through a weak handle.
 *
 * Open buffered iterators rely on one rule: the version counter moves with every change of content or storage. The
 * content is therefore read through bitmap() and changed only through the members below, each of which moves the
 * version counter and keeps the memory report to the engine and the size cache in step.
 *
 * Single values added or removed one call at a time wait in a table of pending values (core/pending_values.h)
 * until anything else reads or changes the bitmap: bitmap() and every member below merge them into the containers
 * first, so that no other reader, walk, job or memory report ever sees the containers without them.
 *
 * A very sparse set may be held in the compact form instead (core/sparse_values.h): a sorted array of its values,
 * while the storage holds no containers. bitmap() and every change member below first build the containers from
 * it (once: the record then stays with the containers until its content is replaced), so that only the members
 * that read compact() directly ever see the form; building them changes the storage, not the set, and moves no
 * version counter, as merging pending values does not.
 *
 * A frozen record reads a view over bytes it does not own (engine/frozen.h): the change members are its one gate,
 * and on a frozen record they change nothing and never reach the library, which would free or grow the view's
 * containers. The methods that JavaScript calls refuse a frozen receiver with a TypeError naming the method before
 * they get that far, and check a view's containers before its first read (guards.h).
 */
class RoaringBitmap32 : public WrappedObject<RoaringBitmap32> {
 public:
  explicit RoaringBitmap32(AddonData * addon) : WrappedObject(addon) {}
  ~RoaringBitmap32();

  static LiveList<RoaringBitmap32> & liveList(AddonData * addon) { return addon->liveBitmaps; }

  void destroy();

  /** The content, for reading, with every pending single value merged in (a frozen view never has any). */
  const roaring_bitmap_t * bitmap() const {
    if (this->sparse.active()) {
      const_cast<RoaringBitmap32 *>(this)->leaveCompact();
    }
    if (!this->pending.empty()) {
      // Merging changes the containers, not the set a reader sees; records are never const objects.
      const_cast<RoaringBitmap32 *>(this)->mergePending();
    }
    return this->content;
  }

  /** The compact form while it holds the set, or null: the fast paths read it instead of bitmap(). */
  const bitmap32::SparseValues * compact() const { return this->sparse.active() ? &this->sparse : nullptr; }

  /**
   * Makes the content the set of count values at values (any order, repeats allowed, any alignment) in the compact
   * form, as one change, when the set qualifies for it; false (nothing changed) otherwise.
   */
  bool assignCompact(const void * values, size_t count);

  /** Replaces the content with a compact form of the caller's (active), as one change. */
  void replaceContent(bitmap32::SparseValues && content);

  /**
   * Makes the content first op second (either may be this record), as one change, by one merge when both are in
   * the compact form, or by looking up a compact operand's values in the other's containers for an intersection or
   * a compact set minus containers; false (nothing changed) otherwise or when memory ran out.
   */
  bool combineCompact(bitmap32::sparse::Operation op, const RoaringBitmap32 & first, const RoaringBitmap32 & second);

  /** True for a view over bytes (view, openFile): never changed. */
  bool isFrozen() const { return this->frozen != nullptr; }

  /** False while a view's containers have not been checked yet, or after its file was closed. */
  bool isReadable() const { return this->frozen == nullptr || this->frozen->readable(); }

  /**
   * Checks a view's containers before their first read. False after throwing: a damaged container throws the
   * decoder's error, a closed file the closed-file error.
   */
  bool makeReadable();

  /** Makes this new, empty record the frozen view image; false when it is not empty. */
  bool freeze(std::unique_ptr<bitmap32::engine::FrozenImage> image);

  /** A new RoaringBitmap32 frozen over image; empty after throwing. */
  static v8::MaybeLocal<v8::Object> newView(AddonData * addon, std::unique_ptr<bitmap32::engine::FrozenImage> image);

  /** The version counter: open buffered iterators compare it with the value their walk began at. */
  uint64_t contentVersion() const { return this->version; }

  bool isStorageLess() const {
    return !this->isFrozen() && this->pending.empty() && !this->sparse.active() && this->storage.ownsNothing();
  }

  /**
   * The number of values. Counting walks every container, so the count is kept until the version counter moves,
   * which every change of content does.
   */
  uint64_t size() {
    if (this->sparse.active()) {
      return this->sparse.size();
    }
    if (this->sizeVersion != this->version) {
      this->cachedSize = roaring_bitmap_get_cardinality(this->bitmap());
      this->sizeVersion = this->version;
    }
    return this->cachedSize;
  }

  /**
   * The values before each container, for queries by rank. Kept, like the size, until the version counter moves;
   * null when the memory for it could not be had.
   */
  const bitmap32::navigation::RankIndex * rankIndex() {
    if (this->rankIndexVersion != this->version) {
      if (!this->cachedRankIndex.build(*this->bitmap())) {
        return nullptr;
      }
      this->rankIndexVersion = this->version;
    }
    return &this->cachedRankIndex;
  }

  /**
   * A change of at most one value: change(bitmap) returns whether the content may have changed, and only then does
   * the version counter move. The footprint is measured later, once enough work has piled up (see changeContent).
   */
  template <typename Change>
  bool changeValue(Change && change) {
    if (this->isFrozen()) {
      return false;
    }
    const bool changed = change(this->writableStorage());
    if (changed) {
      ++this->version;
      this->addWork(1);
    }
    return changed;
  }

  /**
   * A change of content or storage made by change(bitmap), which touches about work values or containers
   * (UINT64_MAX: unknown). The version counter moves afterwards; the native footprint is measured once the work
   * since the last measure outweighs a walk over the containers, at once when the work is unknown.
   */
  template <typename Change>
  void changeContent(uint64_t work, Change && change) {
    if (this->isFrozen()) {
      return;
    }
    change(this->writableStorage());
    ++this->version;
    this->updateMemoryUsage(work);
  }

  /** changeContent for a change(bitmap) that returns whether it changed anything; nothing moves when it did not. */
  template <typename Change>
  bool changeContentIf(uint64_t work, Change && change) {
    if (this->isFrozen()) {
      return false;
    }
    const bool changed = change(this->writableStorage());
    if (changed) {
      ++this->version;
      this->updateMemoryUsage(work);
    }
    return changed;
  }

  // The single-value members, through the pending values; each moves the version counter as its member does.

  // A frozen view has no pending values and changes nothing: these read its content and refuse its changes.

  bool hasValue(uint32_t value) {
    return this->sparse.active() ? this->sparse.contains(value) : this->pending.contains(*this->content, value);
  }

  void addValue(uint32_t value) {
    if (this->isFrozen()) {
      return;
    }
    ++this->version;
    bool changed;
    if (this->sparse.active() && this->changeCompact(this->sparse.insert(value, changed))) {
      return;
    }
    if (this->pending.indexedNarrow() && this->readPin == nullptr) {
      // An add is then a tryAdd whose answer goes unused.
      this->mergeIfFull();
      bool added;
      if (!this->pending.tryAdd(*this->storage, value, added)) {
        roaring_bitmap_add(this->writableStorage(), value);
      }
      this->addWork(1);
      return;
    }
    if (this->pending.full() && this->unpinned()) {
      this->mergeIfFull();
    }
    if (!this->pending.add(value)) {
      roaring_bitmap_add(this->writableStorage(), value);
      this->addWork(1);
    }
  }

  // A change the pending values take may still have changed the containers: the work counts either way.
  bool tryAddValue(uint32_t value) {
    if (this->isFrozen()) {
      return false;
    }
    bool added;
    if (this->sparse.active() && this->changeCompact(this->sparse.insert(value, added))) {
      this->version += added ? 1 : 0;
      return added;
    }
    if (!this->unpinned()) {
      return false;
    }
    this->mergeIfFull();
    if (!this->pending.tryAdd(*this->storage, value, added)) {
      added = roaring_bitmap_add_checked(this->writableStorage(), value);
    }
    this->addWork(1);
    this->version += added ? 1 : 0;
    return added;
  }

  void removeValue(uint32_t value) {
    if (this->isFrozen()) {
      return;
    }
    ++this->version;
    bool changed;
    if (this->sparse.active() && this->changeCompact(this->sparse.erase(value, changed))) {
      return;
    }
    if (!this->unpinned()) {
      return;
    }
    this->mergeIfFull();
    if (!this->pending.remove(*this->storage, value)) {
      roaring_bitmap_remove(this->writableStorage(), value);
    }
    this->addWork(1);
  }

  bool removeValueChecked(uint32_t value) {
    if (this->isFrozen()) {
      return false;
    }
    bool removed;
    if (this->sparse.active() && this->changeCompact(this->sparse.erase(value, removed))) {
      this->version += removed ? 1 : 0;
      return removed;
    }
    if (!this->unpinned()) {
      return false;
    }
    this->mergeIfFull();
    if (!this->pending.removeChecked(*this->storage, value, removed)) {
      removed = roaring_bitmap_remove_checked(this->writableStorage(), value);
    }
    this->addWork(1);
    this->version += removed ? 1 : 0;
    return removed;
  }

  /**
   * Moves the version counter before a change whose argument is still to be examined (a call that then throws
   * has still moved it); the change itself follows through changeContent.
   */
  void changeAnnounced() { ++this->version; }

  /** Releases all storage. */
  void clearContent();

  /** Takes over content (its containers are not copied) and measures it. */
  void replaceContent(bitmap32::engine::Bitmap && content);

  /**
   * replaceContent for content whose storageBytes were measured already, where it was built: a bitmap made on
   * another thread is cold in this thread's caches, and walking its containers again would cost more than making it.
   */
  void replaceContent(bitmap32::engine::Bitmap && content, int64_t knownStorageBytes);

  /** Makes the content a deep copy of source's (another record); false when memory ran out (content empty). */
  bool copyContent(const RoaringBitmap32 & source);

  /** Exchanges the content of two records, with the memory each reported to the engine; false when one is frozen. */
  bool swapContent(RoaringBitmap32 & other);

  /**
   * JavaScript thread: pins the storage for a pool job, which reads it through the pin until it releases it
   * (bitmap32::engine::ReadPin::release); the content may go on changing meanwhile (the record then lets go of the
   * pinned storage first). Null when memory ran out.
   */
  bitmap32::engine::ReadPin * pinForReading() { return bitmap32::engine::ReadPin::acquire(*this->bitmap(), this->readPin); }

  /** The native memory a bitmap holds, as reported to the engine. Reads only the bitmap: safe on any thread. */
  static int64_t storageBytes(const bitmap32::engine::Bitmap & bitmap) {
    return bitmap32::engine::storageBytes(*bitmap);
  }

  /** The record of a value that is a RoaringBitmap32 of this environment, or null. */
  static RoaringBitmap32 * tryUnwrap(AddonData * addon, v8::Local<v8::Value> value);

  static RoaringBitmap32 * unwrapThis(const FunctionInfo & info) {
    return RoaringBitmap32::unwrap(info.This());
  }

  /**
   * The method a guarded callback of the class stands for, for the message that refuses a frozen receiver; the
   * callback itself when it is not one of them.
   */
  static const char * memberName(v8::FunctionCallback guarded);

  /**
   * A new, empty RoaringBitmap32 object; empty when it threw. Without arguments it is a copy of the environment's
   * model (create); with arguments the cached constructor reads them.
   */
  static v8::MaybeLocal<v8::Object> newInstance(AddonData * addon, int argc = 0, v8::Local<v8::Value> * argv = nullptr);

  /**
   * A new, empty RoaringBitmap32 (object, and its record, returned): a copy of the model instance, with the
   * constructor's checks and its cloning refusal already behind it. Null after throwing.
   */
  static RoaringBitmap32 * create(AddonData * addon, v8::Local<v8::Object> & object);

  static void Init(AddonData * addon, v8::Local<v8::Object> exports);
  static void New(const FunctionInfo & info);

  static void size_getter(v8::Local<v8::Name> property, const v8::PropertyCallbackInfo<v8::Value> & info);
  static void isEmpty_getter(v8::Local<v8::Name> property, const v8::PropertyCallbackInfo<v8::Value> & info);
  static void isFrozen_getter(const FunctionInfo & info);

  /**
   * Adds to every instance the own, enumerable, symbol-keyed property through which Node.js's strict deep equality
   * sees a bitmap's values (equality.cpp).
   */
  static void addValuesView(v8::Isolate * isolate, v8::Local<v8::ObjectTemplate> instanceTemplate);

  // Single values
  static void has(const FunctionInfo & info);
  static void add(const FunctionInfo & info);
  static void tryAdd(const FunctionInfo & info);
  static void remove(const FunctionInfo & info);
  static void removeChecked(const FunctionInfo & info);
  static void clear(const FunctionInfo & info);

  /** The fast function V8 may call for a guarded single-value callback from optimized code, or null (values.cpp). */
  static const v8::CFunction * fastFunction(v8::FunctionCallback method);
  /** add's fast function, which changes the bitmap and answers nothing: for the function add calls (index.js). */
  static const v8::CFunction * fastAdd();

  // Bulk input and in-place algebra
  static void copyFrom(const FunctionInfo & info);
  static void addMany(const FunctionInfo & info);
  static void removeMany(const FunctionInfo & info);
  static void andInPlace(const FunctionInfo & info);
  static void xorInPlace(const FunctionInfo & info);

  // Ranges
  static void hasRange(const FunctionInfo & info);
  static void rangeCardinality(const FunctionInfo & info);
  static void flipRange(const FunctionInfo & info);
  static void addRange(const FunctionInfo & info);
  static void removeRange(const FunctionInfo & info);
  static void fromRangeStatic(const FunctionInfo & info);

  // Queries and conversions
  static void minimum(const FunctionInfo & info);
  static void maximum(const FunctionInfo & info);
  static void rank(const FunctionInfo & info);
  static void select(const FunctionInfo & info);
  static void toUint32Array(const FunctionInfo & info);
  /** A new Uint32Array of the values, ascending; empty with an exception pending when it cannot be made. */
  static v8::MaybeLocal<v8::Object> newValuesArray(AddonData * addon, RoaringBitmap32 & self);
  static void toArray(const FunctionInfo & info);
  static void toSet(const FunctionInfo & info);
  static void clone(const FunctionInfo & info);

  // Comparisons and cardinalities
  static void isSubset(const FunctionInfo & info);
  static void isStrictSubset(const FunctionInfo & info);
  static void isEqual(const FunctionInfo & info);
  static void intersects(const FunctionInfo & info);
  static void andCardinality(const FunctionInfo & info);
  static void orCardinality(const FunctionInfo & info);
  static void andNotCardinality(const FunctionInfo & info);
  static void xorCardinality(const FunctionInfo & info);
  static void jaccardIndex(const FunctionInfo & info);

  // Static combinators
  static void andStatic(const FunctionInfo & info);
  static void orStatic(const FunctionInfo & info);
  static void xorStatic(const FunctionInfo & info);
  static void andNotStatic(const FunctionInfo & info);
  static void orManyStatic(const FunctionInfo & info);
  static void xorManyStatic(const FunctionInfo & info);
  static void andManyStatic(const FunctionInfo & info);
  static void swapStatic(const FunctionInfo & info);

  // Text and statistics
  static void toString(const FunctionInfo & info);
  static void contentToString(const FunctionInfo & info);
  static void statistics(const FunctionInfo & info);

  // Storage tuning
  static void runOptimize(const FunctionInfo & info);
  static void removeRunCompression(const FunctionInfo & info);
  static void shrinkToFit(const FunctionInfo & info);

  // Serialization
  static void getSerializationSizeInBytes(const FunctionInfo & info);
  static void serialize(const FunctionInfo & info);
  static void deserialize(const FunctionInfo & info);
  static void deserializeStatic(const FunctionInfo & info);
  static void serializeInto(const FunctionInfo & info);
  static void serializedSizeOfStatic(const FunctionInfo & info);

  // Frozen views over bytes and files (views.cpp, file.cpp)
  static void viewStatic(const FunctionInfo & info);
  static void mapFile(const FunctionInfo & info);
  static void fileView(const FunctionInfo & info);
  static void fileViews(const FunctionInfo & info);
  static void fileClose(const FunctionInfo & info);

  /**
   * Decodes either byte form into out (set to an empty bitmap first). Returns null on success or a fixed message.
   * Touches no JavaScript value, keeps no state: safe on any thread.
   */
  static const char * doDeserialize(
    const v8utils::TypedArrayContent<unsigned char> & content, bool portable, bitmap32::engine::Bitmap & out);

  // Navigation (no whole-bitmap walks)
  static void nextValue(const FunctionInfo & info);
  static void previousValue(const FunctionInfo & info);
  static void nextAbsentValue(const FunctionInfo & info);
  static void previousAbsentValue(const FunctionInfo & info);
  static void rangeUint32Array(const FunctionInfo & info);
  static void sliceByRank(const FunctionInfo & info);

  /**
   * Hidden helper of the tests and benchmarks (exports[Symbol.for('bitmap32.compactValues')]): how many values the
   * argument holds in the compact form, 0 when it holds them in containers or is no bitmap.
   */
  static void compactValues(const FunctionInfo & info);

  /** Hidden helpers of the JavaScript iterators over a range or backwards (one batch per call). */
  static void rangeWalkVersion(const FunctionInfo & info);
  static void readRangeBatch(const FunctionInfo & info);

  // Asynchronous factories
  static void fromArrayStaticAsync(const FunctionInfo & info);
  static void deserializeStaticAsync(const FunctionInfo & info);
  static void deserializeParallelStaticAsync(const FunctionInfo & info);
  // Asynchronous set algebra (algebra_async.cpp); index.js reads their arguments
  static void andAsyncStatic(const FunctionInfo & info);
  static void orAsyncStatic(const FunctionInfo & info);
  static void xorAsyncStatic(const FunctionInfo & info);
  static void andNotAsyncStatic(const FunctionInfo & info);
  static void andManyAsyncStatic(const FunctionInfo & info);
  static void orManyAsyncStatic(const FunctionInfo & info);
  static void xorManyAsyncStatic(const FunctionInfo & info);
  static void andCardinalityAsyncStatic(const FunctionInfo & info);
  static void orCardinalityAsyncStatic(const FunctionInfo & info);
  static void andManyCardinalityAsyncStatic(const FunctionInfo & info);
  static void orManyCardinalityAsyncStatic(const FunctionInfo & info);

  // The language's Set methods against another bitmap; undefined for any other argument (index.js reads that one)
  static void unionWithBitmap(const FunctionInfo & info);
  static void intersectionWithBitmap(const FunctionInfo & info);
  static void differenceWithBitmap(const FunctionInfo & info);
  static void symmetricDifferenceWithBitmap(const FunctionInfo & info);
  static void isSubsetOfBitmap(const FunctionInfo & info);
  static void isSupersetOfBitmap(const FunctionInfo & info);
  static void isDisjointFromBitmap(const FunctionInfo & info);

 private:
  bitmap32::engine::Bitmap storage;
  /** A view's image (null for an ordinary record): its structs, over bytes it keeps alive. */
  std::unique_ptr<bitmap32::engine::FrozenImage> frozen;
  /** What bitmap() reads: the storage, or a view's bitmap once frozen. */
  const roaring_bitmap_t * content = storage.get();
  bitmap32::PendingValues pending;
  /** The compact form; while active, storage holds no containers and pending no values. */
  bitmap32::SparseValues sparse;
  uint64_t version = 0;

  /** The pin of pool jobs reading the storage, or null; storage is not changed while there is one. */
  bitmap32::engine::ReadPin * readPin = nullptr;
  bitmap32::engine::Bitmap discarded;

  /**
   * Before a change: hands the pinned storage over to its pin, continuing on a copy (keepContent) or on nothing.
   * False when memory for the copy ran out: the change must then not be made.
   */
  bool letGoOfPin(bool keepContent) { return bitmap32::engine::ReadPin::letGo(this->readPin, this->storage, keepContent); }

  uint64_t cachedSize = 0;
  uint64_t sizeVersion = UINT64_MAX;  // the version cachedSize was counted at; never a real version

  bitmap32::navigation::RankIndex cachedRankIndex;
  uint64_t rankIndexVersion = UINT64_MAX;

  /** Native bytes last reported to the engine for this bitmap. */
  int64_t reportedMemory = 0;

  /** Work done by changes since the native footprint was last measured (values or containers touched). */
  uint64_t workSinceMeasure = 0;

  /** The version counter when the footprint was last measured: reportedMemory is current while they agree. */
  uint64_t measuredVersion = UINT64_MAX;

  /**
   * Merges the pending single values into the containers (the version counter moved when each was taken). Pinned
   * containers are let go first; without memory for that copy the values stay pending.
   */
  void mergePending() {
    if (this->unpinned()) {
      this->updateMemoryUsage(this->pending.mergeInto(*this->storage));
    }
  }

  /**
   * True when the containers may be changed: not pinned by a pool job, or let go of now (the record goes on with a
   * copy). False when memory for the copy ran out.
   */
  bool unpinned() {
    if (this->readPin == nullptr) {
      return true;
    }
    if (!this->letGoOfPin(true)) {
      return false;
    }
    // What the pending values read of the containers was read of the pinned ones.
    this->pending.containersChanged(*this->storage);
    return true;
  }

  /** Merges the pending values when their tables are full, so that a long run of changes stays on the cheap path. */
  void mergeIfFull() {
    if (this->pending.full()) {
      this->updateMemoryUsage(this->pending.mergeKeepingIndex(*this->storage));
    }
  }

  /** Where a change goes when pinned containers could not be let go of (out of memory): it is lost, not raced. */
  roaring_bitmap_t * discardedChange() {
    this->discarded.clear();
    return this->discarded.get();
  }

  /** Builds the containers from the compact form and leaves it (empty when memory for them ran out). */
  void leaveCompact();

  /**
   * Ends a single-value change the compact form (active when asked) was asked to make (made: it made it): true
   * when done, the memory report updated. Otherwise the set leaves the form for the containers, and false sends the change there.
   */
  bool changeCompact(bool made) {
    if (made) {
      this->addWork(1);
      if (this->sparse.bytes() != this->reportedMemory) {
        this->reportMemoryUsage(this->sparse.bytes());
      }
      return true;
    }
    this->leaveCompact();
    return false;
  }

  /** The containers, about to be changed: pending values merged, and what was read from them dropped. */
  roaring_bitmap_t * writableStorage() {
    if (this->sparse.active()) {
      this->leaveCompact();
    }
    if (!this->unpinned()) {
      return this->discardedChange();
    }
    if (!this->pending.empty()) {
      this->mergePending();
    }
    this->pending.containersChanged(*this->storage);
    return this->storage.get();
  }

  void addWork(uint64_t work) {
    this->workSinceMeasure = work > UINT64_MAX - this->workSinceMeasure ? UINT64_MAX : this->workSinceMeasure + work;
  }

  /**
   * Tells the engine how much native memory this bitmap holds now. Measuring walks the containers, so after a
   * change that touched about `work` values or containers it is done only once the work since the last measure
   * outweighs that walk; a change of unknown size measures at once.
   */
  void updateMemoryUsage(uint64_t work);

  /** Tells the engine that this bitmap now holds the given number of bytes. */
  void reportMemoryUsage(int64_t storageBytes);
};

#endif
