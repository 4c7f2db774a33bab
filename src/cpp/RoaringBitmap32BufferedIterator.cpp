/*
 * Walks a bitmap's values batch by batch into a Uint32Array that the caller supplies and keeps.
 * Construction checks both arguments, reads the first batch at once and stores its count in the
 * property n; each fill then overwrites the array with the next batch and returns its count, 0
 * meaning the end. Between calls the iterator keeps its position, the bitmap's content version and
 * handles to both objects. A later batch is read only if the version still matches and the array's
 * memory is still in place.
 */
#include "RoaringBitmap32BufferedIterator.h"

#include "RoaringBitmap32/RoaringBitmap32.h"
#include "messages.h"

namespace {

  /** A batch is at most 2^32 - 1 values; a longer buffer is used up to that. */
  inline uint32_t batchCapacity(uint64_t length) {
    // A length of 4294967296 gives 4294967295; a plain cast would wrap it to 0, which reads as the
    // end of the walk.
    return length > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(length);
  }

}  // namespace

RoaringBitmap32BufferedIterator::~RoaringBitmap32BufferedIterator() { this->destroy(); }

void RoaringBitmap32BufferedIterator::destroy() {
  this->bitmapInstance = nullptr;
  this->bufferContent.reset();
  if (!this->bitmapPersistent.IsEmpty()) {
    this->bitmapPersistent.Reset();
  }
  if (!this->bufferPersistent.IsEmpty()) {
    this->bufferPersistent.Reset();
  }
  this->release();
}

// Returns how many values were written, 0 once the walk is over. The position lives in one of two
// places: compactRank counts the values read from the compact form, while cursor tracks the place
// in the containers.
uint32_t RoaringBitmap32BufferedIterator::readBatch(RoaringBitmap32 & bitmap, uint32_t * out, uint32_t room) {
  const bitmap32::SparseValues * compact = bitmap.compact();
  if (compact != nullptr) {
    const uint32_t count = compact->read(this->compactRank, out, room);
    this->compactRank += count;
    return count;
  }
  const roaring_bitmap_t & containers = *bitmap.bitmap();
  if (this->compactRank != 0) {
    // The set left the compact form mid-walk (which happens only once per content): the cursor skips the values
    // read so far, in batches through a scratch array.
    uint32_t skipped[256];
    // With 600 values already read, the loop skips 256, 256 and then 88.
    uint32_t left = this->compactRank;
    // Cleared before the skip so that it happens once; later batches go on from the cursor alone.
    this->compactRank = 0;
    while (left != 0) {
      const uint32_t n = bitmap32::engine::readValues(containers, this->cursor, skipped, left < 256 ? left : 256);
      // Without this exit, a bitmap that runs out of values early would loop forever, as left
      // would stop shrinking.
      if (n == 0) {
        break;
      }
      left -= n;
    }
  }
  return bitmap32::engine::readValues(containers, this->cursor, out, room);
}

// Unlike destroy, this leaves the iterator itself usable: the null bitmapInstance makes every
// later fill return 0, and both objects may be collected even while the iterator is still
// referenced.
void RoaringBitmap32BufferedIterator::endWalk() {
  this->bitmapInstance = nullptr;
  this->bufferContent.reset();
  this->bitmapPersistent.Reset();
  this->bufferPersistent.Reset();
}

bool RoaringBitmap32BufferedIterator::bufferStillValid(v8::Isolate * isolate) const {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> buffer = this->bufferPersistent.Get(isolate);
  // A detached (or transferred) buffer reports no bytes and no data; a shrunk resizable one fewer bytes.
  const v8utils::TypedArrayContent<uint32_t> now(buffer);
  // A buffer that has grown in place passes, but batches keep the length recorded at construction.
  // One recorded with 1000 elements that now has 500 fails.
  return now.data == this->bufferContent.data && now.length >= this->bufferContent.length;
}

void RoaringBitmap32BufferedIterator::New(const v8::FunctionCallbackInfo<v8::Value> & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);

  if (!info.IsConstructCall()) {
    return v8utils::throwTypeError(isolate, messages::iteratorNeedsNew);
  }
  if (info.Length() != 2) {
    return v8utils::throwTypeError(isolate, messages::iteratorNeedsTwoArguments);
  }
  RoaringBitmap32 * bitmap = RoaringBitmap32::tryUnwrap(addon, info[0]);
  if (bitmap == nullptr) {
    return v8utils::throwTypeError(
      isolate, messages::iteratorFirstNotBitmap);
  }
  // This comes before the version is recorded below, because a successful makeReadable raises the
  // version and fill would then report a change.
  if (!bitmap->isReadable() && !bitmap->makeReadable()) {
    return;
  }
  if (!info[1]->IsUint32Array()) {
    return v8utils::throwTypeError(
      isolate, messages::iteratorSecondNotUint32Array);
  }
  // An empty array is refused because its batches would have a count of 0, the same answer as a
  // finished walk.
  const v8utils::TypedArrayContent<uint32_t> content(info[1]);
  if (content.data == nullptr || content.length == 0) {
    return v8utils::throwTypeError(isolate, messages::iteratorInvalidBuffer);
  }

  auto * self = new (std::nothrow) RoaringBitmap32BufferedIterator(addon);
  if (self == nullptr) {
    return v8utils::throwError(isolate, messages::iteratorAllocationFailed);
  }
  v8::Local<v8::Object> holder = info.This();
  self->wrap(isolate, holder);

  const uint32_t count = self->readBatch(*bitmap, content.data, batchCapacity(content.length));

  // An empty bitmap leaves nothing to walk, so neither object is held and the first fill returns
  // 0.
  if (count != 0) {
    self->bitmapInstance = bitmap;
    self->bitmapVersion = bitmap->contentVersion();
    // Both arguments are objects already, so these hold the very objects checked above.
    self->bitmapPersistent.Reset(isolate, info[0].As<v8::Object>());
    self->bufferPersistent.Reset(isolate, info[1].As<v8::Object>());
    self->bufferContent = content;
  } else {
    self->bitmapInstance = nullptr;
  }

  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> nName = addon->roaringBitmap32BufferedIterator.nPropertyName.Get(isolate);
  if (!holder->Set(context, nName, v8::Integer::NewFromUnsigned(isolate, count)).FromMaybe(false)) {
    return v8utils::throwError(isolate, messages::iteratorInstantiationFailed);
  }
  info.GetReturnValue().Set(holder);
}

void RoaringBitmap32BufferedIterator::fill(const v8::FunctionCallbackInfo<v8::Value> & info) {
  auto * self = RoaringBitmap32BufferedIterator::unwrap(info.This());
  // Tested first, since the checks below dereference the pointer.
  if (self->bitmapInstance == nullptr) {
    return info.GetReturnValue().Set(0U);
  }
  // A change may have replaced the containers that the cursor refers to. The walk is not ended
  // here, so both handles stay held.
  if (self->bitmapVersion != self->bitmapInstance->contentVersion()) {
    return v8utils::throwError(info.GetIsolate(), messages::iteratorBitmapChanged);
  }
  if (!self->bitmapInstance->isReadable() && !self->bitmapInstance->makeReadable()) {
    return;  // a view whose file was closed meanwhile
  }
  v8::Isolate * isolate = info.GetIsolate();
  if (!self->bufferStillValid(isolate)) {
    // The memory the walk writes into may be gone: never write, end the walk and let go of both objects.
    self->endWalk();
    return v8utils::throwError(isolate, messages::iteratorBufferGone);
  }
  const uint32_t count =
    self->readBatch(*self->bitmapInstance, self->bufferContent.data, batchCapacity(self->bufferContent.length));
  // A short batch does not end the walk. Ten values with room for four give 4 from the
  // constructor, then 4, 2 and 0 from fill, and only that 0 lets go of both objects.
  if (count == 0) {
    self->endWalk();
  }
  info.GetReturnValue().Set(count);
}

void RoaringBitmap32BufferedIterator::Init(AddonData * addon, v8::Local<v8::Object> exports) {
  v8::Isolate * isolate = addon->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::External> data = addon->data();
  IteratorClassHandles & handles = addon->roaringBitmap32BufferedIterator;

  v8::Local<v8::String> nName, className;
  if (!v8utils::internalString(isolate, "n").ToLocal(&nName) ||
      !v8utils::internalString(isolate, "RoaringBitmap32BufferedIterator").ToLocal(&className)) {
    return v8utils::throwError(isolate, messages::iteratorInitFailed);
  }
  handles.nPropertyName.Reset(isolate, nName);

  v8::Local<v8::FunctionTemplate> ctorTemplate = v8::FunctionTemplate::New(isolate, New, data);
  ctorTemplate->SetClassName(className);
  ctorTemplate->InstanceTemplate()->SetInternalFieldCount(1);
  handles.constructorTemplate.Reset(isolate, ctorTemplate);

  {
    v8::HandleScope methodScope(isolate);
    v8::Local<v8::String> fillName;
    if (!v8utils::internalString(isolate, "fill").ToLocal(&fillName)) {
      return v8utils::throwError(isolate, messages::iteratorInitFailed);
    }
    // With this signature V8 rejects a receiver not made from ctorTemplate before fill runs, which
    // is why fill unwraps its receiver without a check.
    v8::Local<v8::Signature> signature = v8::Signature::New(isolate, ctorTemplate);
    v8::Local<v8::FunctionTemplate> fillTemplate =
      v8::FunctionTemplate::New(isolate, fill, data, signature, 0, v8::ConstructorBehavior::kThrow);
    fillTemplate->SetClassName(fillName);
    ctorTemplate->PrototypeTemplate()->Set(fillName, fillTemplate);
  }

  v8::Local<v8::Function> ctor;
  if (!ctorTemplate->GetFunction(context).ToLocal(&ctor)) {
    return v8utils::throwError(isolate, messages::iteratorInitFailed);
  }
  handles.constructor.Reset(isolate, ctor);
  v8utils::defineHiddenField(isolate, exports, "RoaringBitmap32BufferedIterator", ctor);
}
