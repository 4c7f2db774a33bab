// Placeholder: the iterator class is not built yet.
#include "RoaringBitmap32BufferedIterator.h"

RoaringBitmap32BufferedIterator::RoaringBitmap32BufferedIterator(AddonData * addon) : addon(addon) {
  addon->liveIterators.insert(this);
}

RoaringBitmap32BufferedIterator::~RoaringBitmap32BufferedIterator() { this->addon->liveIterators.remove(this); }

void RoaringBitmap32BufferedIterator::Init(AddonData *, v8::Local<v8::Object>) {}
