#ifndef BITMAP32_ROARINGBITMAP32BUFFEREDITERATOR_H
#define BITMAP32_ROARINGBITMAP32BUFFEREDITERATOR_H

#include <roaring/roaring.h>

#include "AddonData.h"
#include "WrappedObject.h"
#include "core/engine/engine.h"
#include "v8utils.h"

class RoaringBitmap32;

/**
 * Walks one RoaringBitmap32 in ascending order, writing batches into a caller's Uint32Array. While a walk is under
 * way the iterator holds strong handles to the bitmap object and to the array, which keep bitmapInstance, the
 * cursor and bufferContent valid; a walk that is over (bitmapInstance null) holds nothing.
 */
class RoaringBitmap32BufferedIterator : public WrappedObject<RoaringBitmap32BufferedIterator> {
 public:
  bitmap32::engine::ValueCursor cursor;
  /** Values read so far while the bitmap is in the compact form, which is walked by rank instead of the cursor. */
  uint32_t compactRank = 0;
  uint64_t bitmapVersion = 0;
  RoaringBitmap32 * bitmapInstance = nullptr;
  v8utils::TypedArrayContent<uint32_t> bufferContent;
  v8::Persistent<v8::Object> bufferPersistent;
  v8::Persistent<v8::Object> bitmapPersistent;

  explicit RoaringBitmap32BufferedIterator(AddonData * addon) : WrappedObject(addon) {}
  ~RoaringBitmap32BufferedIterator();

  static LiveList<RoaringBitmap32BufferedIterator> & liveList(AddonData * addon) { return addon->liveIterators; }

  void destroy();

  static void Init(AddonData * addon, v8::Local<v8::Object> exports);
  static void New(const v8::FunctionCallbackInfo<v8::Value> & info);
  static void fill(const v8::FunctionCallbackInfo<v8::Value> & info);

 private:
  /**
   * The next batch of bitmap's values: from the compact form while it holds them, otherwise from the containers (a
   * set that left the compact form meanwhile, unchanged, goes on from the same rank).
   */
  uint32_t readBatch(RoaringBitmap32 & bitmap, uint32_t * out, uint32_t room);

  /** Leaves the Finished state's marks: no bitmap, no buffer, no strong handles. */
  void endWalk();

  /** True when the caller's array still offers, at the same address, all the elements the walk began with. */
  bool bufferStillValid(v8::Isolate * isolate) const;
};

#endif
