#ifndef BITMAP32_ROARINGBITMAP32BUFFEREDITERATOR_H
#define BITMAP32_ROARINGBITMAP32BUFFEREDITERATOR_H

#include <roaring/roaring.h>

#include "AddonData.h"
#include "v8utils.h"

/** Walks one RoaringBitmap32 in ascending order, writing batches into a caller's Uint32Array. */
class RoaringBitmap32BufferedIterator {
 public:
  AddonData * const addon;
  RoaringBitmap32BufferedIterator * prevLive = nullptr;
  RoaringBitmap32BufferedIterator * nextLive = nullptr;

  explicit RoaringBitmap32BufferedIterator(AddonData * addon);
  ~RoaringBitmap32BufferedIterator();

  RoaringBitmap32BufferedIterator(const RoaringBitmap32BufferedIterator &) = delete;
  RoaringBitmap32BufferedIterator & operator=(const RoaringBitmap32BufferedIterator &) = delete;

  static void Init(AddonData * addon, v8::Local<v8::Object> exports);
};

#endif
