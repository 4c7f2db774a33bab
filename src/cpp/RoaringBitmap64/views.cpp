// Frozen RoaringBitmap64s: views that read a portable 64-bit image where it lies, never changed, built from 32-bit
// views of its bucket images (core/bitmap64/frozen.h). The bytes are held as RoaringBitmap32's views hold them
// (FrozenViews.h).
#include <utility>

#include "../FrozenViews.h"
#include "guards.h"
#include "input.h"

// Creates frozen bitmaps, checks them before they are read, and refuses changes to them.
// viewStatic holds the caller's bytes and passes them to newView, which opens the image, makes a
// JavaScript object and freezes its record over the image. The full check waits for makeReadable,
// which fills the record's buckets, so a damaged image may be refused only at that point. The
// memory a view owns is reported when it is frozen and again after that check.
void guards64::refuseFrozen(const FunctionInfo & info, v8::FunctionCallback guarded) {
  refuseFrozen(info.GetIsolate(), guarded);
}

// Takes the isolate alone so that fast calls, which have no callback info, can use it too. The
// error names the member that the guarded callback belongs to.
void guards64::refuseFrozen(v8::Isolate * isolate, v8::FunctionCallback guarded) {
  input64::throwTypeError(isolate, RoaringBitmap64::memberName(guarded), messages64::frozenChange);
}

// Takes only a fresh record: empty, not yet frozen and with no read pin. On false the record is
// unchanged, and the image is freed with the parameter.
bool RoaringBitmap64::freeze(std::unique_ptr<bitmap64::FrozenImage64> image) {
  if (image == nullptr || this->isFrozen() || !this->buckets.empty() || this->readPin != nullptr) {
    return false;
  }
  this->frozen = std::move(image);
  // While this count is 0 the fast calls skip the guard's work, so it has to rise before the
  // object reaches JavaScript.
  ++this->addon->frozenViews;
  ++this->version;
  this->reportFrozen();
  return true;
}

void RoaringBitmap64::reportFrozen() {
  const int64_t now = this->frozen->ownedBytes();
  // Only the difference from the last report is passed on: with 1000 bytes reported and 1400 owned
  // now, the adjustment is 400. A repeated call with no change reports nothing.
  const int64_t delta = now - this->reportedMemory;
  if (delta != 0) {
    this->reportedMemory = now;
    this->addon->externalMemory.adjust(this->addon->isolate, delta);
  }
}

bool RoaringBitmap64::makeReadable() {
  if (this->isReadable()) {
    return true;
  }
  // Tested before check reads the image, as a closed file's bytes are no longer there to be read.
  if (this->frozen->isClosed()) {
    v8utils::throwError(this->addon->isolate, messages64::viewFileClosed);
    return false;
  }
  // Fills this record's buckets from the image. Running out of memory is told apart from a bad
  // image, so the error does not blame the bytes.
  if (!this->frozen->check(this->buckets)) {
    if (this->frozen->outOfMemory()) {
      input64::throwError(this->addon->isolate, "view", messages64::outOfMemory);
    } else {
      input64::throwError(this->addon->isolate, "deserialize", messages64::invalidImage);
    }
    return false;
  }
  ++this->version;
  this->reportFrozen();
  return true;
}

void RoaringBitmap64::isFrozen_getter(const FunctionInfo & info) {
  info.GetReturnValue().Set(unwrapThis(info)->isFrozen());
}

namespace {

  uint64_t imageSizeOf(const unsigned char * data, size_t length) { return bitmap64::imageSizeOf(data, length); }

}  // namespace

// view(bytes, handOver): a frozen bitmap over the portable 64-bit image at the start of bytes.
void RoaringBitmap64::viewStatic(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  AddonData * addon = AddonData::from(info);
  bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> owner;
  const unsigned char * image = nullptr;
  size_t imageBytes = 0;
  // Only the value true itself hands the bytes over; other truthy values such as 1 do not. On
  // success hold sets owner, image and imageBytes.
  const frozenviews::Held held =
    frozenviews::hold(isolate, info[0], info[1]->IsTrue(), imageSizeOf, owner, image, imageBytes);
  if (held == frozenviews::Held::notBytes) {
    return input64::throwTypeError(isolate, "view", messages64::bytesType);
  }
  if (held == frozenviews::Held::outOfMemory) {
    return input64::throwError(isolate, "view", messages64::outOfMemory);
  }
  if (held == frozenviews::Held::invalid || imageBytes == 0) {
    // Refused as deserialize refuses the same bytes, with its message.
    const v8utils::TypedArrayContent<unsigned char> bytes(info[0]);
    return input64::throwError(isolate, "deserialize",
      decodeFailure(bitmap64::DecodeResult::invalid, bytes.data, static_cast<size_t>(bytes.length)));
  }
  v8::Local<v8::Object> object;
  // An empty result means that newView failed, so no second error is thrown here.
  if (newView(addon, std::move(owner), image, imageBytes).ToLocal(&object)) {
    info.GetReturnValue().Set(object);
  }
}

v8::MaybeLocal<v8::Object> RoaringBitmap64::newView(AddonData * addon,
  bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> owner, const unsigned char * image, size_t length) {
  v8::Isolate * isolate = addon->isolate;
  std::unique_ptr<bitmap64::FrozenImage64> frozen;
  size_t opened = 0;
  // The image is opened before the JavaScript object is made, so a refused one costs no object.
  switch (bitmap64::FrozenImage64::open(std::move(owner), image, length, frozen, opened)) {
    case bitmap64::FrozenImage64::Opened::outOfMemory:
      input64::throwError(isolate, "view", messages64::outOfMemory);
      return {};
    case bitmap64::FrozenImage64::Opened::invalid:
      input64::throwError(isolate, "deserialize", messages64::invalidImage);
      return {};
    case bitmap64::FrozenImage64::Opened::ok:
      break;
  }
  v8::Local<v8::Object> object;
  RoaringBitmap64 * record = nullptr;
  if (!newInstance(addon, object, record)) {
    return {};
  }
  if (!record->freeze(std::move(frozen))) {
    input64::throwError(isolate, "view", messages64::outOfMemory);
    return {};
  }
  return object;
}
