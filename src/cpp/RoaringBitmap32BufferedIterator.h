#ifndef BITMAP32_ROARINGBITMAP32BUFFEREDITERATOR_H
#define BITMAP32_ROARINGBITMAP32BUFFEREDITERATOR_H

#include <roaring/roaring.h>

#include "AddonData.h"
#include "core/engine/engine.h"
#include "v8utils.h"

class RoaringBitmap32;

/**
 * Walks one RoaringBitmap32 in ascending order, writing batches into a caller's Uint32Array. While a walk is under
 * way the iterator holds strong handles to the bitmap object and to the array, which keep bitmapInstance, the
 * cursor and bufferContent valid; a walk that is over (bitmapInstance null) holds nothing.
 */
class RoaringBitmap32BufferedIterator {
 public:
  v8::Persistent<v8::Object> persistent;
  bitmap32::engine::ValueCursor cursor;
  uint64_t bitmapVersion = 0;
  RoaringBitmap32 * bitmapInstance = nullptr;
  v8utils::TypedArrayContent<uint32_t> bufferContent;
  v8::Persistent<v8::Object> bufferPersistent;
  v8::Persistent<v8::Object> bitmapPersistent;

  AddonData * const addon;
  RoaringBitmap32BufferedIterator * prevLive = nullptr;
  RoaringBitmap32BufferedIterator * nextLive = nullptr;

  explicit RoaringBitmap32BufferedIterator(AddonData * addon);
  ~RoaringBitmap32BufferedIterator();

  RoaringBitmap32BufferedIterator(const RoaringBitmap32BufferedIterator &) = delete;
  RoaringBitmap32BufferedIterator & operator=(const RoaringBitmap32BufferedIterator &) = delete;

  void destroy();

  static void Init(AddonData * addon, v8::Local<v8::Object> exports);
  static void New(const v8::FunctionCallbackInfo<v8::Value> & info);
  static void fill(const v8::FunctionCallbackInfo<v8::Value> & info);
  static void WeakCallback(const v8::WeakCallbackInfo<RoaringBitmap32BufferedIterator> & info);

 private:
  /** Leaves the Finished state's marks: no bitmap, no buffer, no strong handles. */
  void endWalk();

  /** True when the caller's array still offers, at the same address, all the elements the walk began with. */
  bool bufferStillValid(v8::Isolate * isolate) const;
};

#endif
