#include "FrozenViews.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

  /** An image copied into memory of the module's own, aligned for every container kind. */
  class CopiedBytes final : public bitmap32::engine::FrozenBytes {
   public:
    std::unique_ptr<uint64_t[]> words;
    size_t length = 0;

    int64_t heldBytes() const noexcept override { return static_cast<int64_t>(this->length); }
  };

  /** A buffer taken over from JavaScript: its memory outlives the buffer's handles, which are detached. */
  class TakenBuffer final : public bitmap32::engine::FrozenBytes {
   public:
    std::shared_ptr<v8::BackingStore> store;

    int64_t heldBytes() const noexcept override { return static_cast<int64_t>(this->store->ByteLength()); }
  };

  bool isBytes(v8::Local<v8::Value> value) {
    return value->IsUint8Array() || value->IsInt8Array() || value->IsUint8ClampedArray();
  }

}  // namespace

frozenviews::Held frozenviews::hold(v8::Isolate * isolate, v8::Local<v8::Value> value, bool handOver, SizeOf sizeOf,
  bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> & owner, const unsigned char *& image, size_t & imageBytes) {
  owner.reset();
  image = nullptr;
  imageBytes = 0;
  if (!isBytes(value)) {
    return Held::notBytes;
  }
  v8::Local<v8::ArrayBufferView> array = value.As<v8::ArrayBufferView>();
  v8::Local<v8::ArrayBuffer> buffer = array->Buffer();
  const size_t offset = array->ByteOffset();
  const size_t length = array->ByteLength();
  if (length == 0) {
    return Held::ok;
  }
  std::shared_ptr<v8::BackingStore> store = buffer->GetBackingStore();
  const unsigned char * bytes =
    store->Data() == nullptr ? nullptr : static_cast<const unsigned char *>(store->Data()) + offset;

  // The header is walked before anything is taken or copied; the caller walks the held image again, since shared
  // memory may have changed meanwhile.
  const uint64_t size = sizeOf(bytes, length);
  if (size == 0) {
    return Held::invalid;
  }

  // Taken over: the array spans the whole of a buffer that no other thread or engine part can reach or resize,
  // and the image fills it (or the caller hands the buffer over). A slice of Node.js's pool never spans its buffer.
  const bool takeOver = !buffer->IsSharedArrayBuffer() && buffer->IsDetachable() &&
                        !store->IsResizableByUserJavaScript() && offset == 0 && length == buffer->ByteLength() &&
                        (size == length || handOver);
  if (takeOver) {
    v8::TryCatch tryCatch(isolate);
    if (buffer->Detach(v8::Local<v8::Value>()).FromMaybe(false)) {
      auto taken = bitmap32::makeShared<TakenBuffer>();
      if (taken == nullptr) {
        return Held::outOfMemory;
      }
      taken->store = std::move(store);
      owner = std::move(taken);
      image = bytes;
      imageBytes = static_cast<size_t>(size);
      return Held::ok;
    }
  }
  auto copied = bitmap32::makeShared<CopiedBytes>();
  const size_t words = (static_cast<size_t>(size) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
  if (copied != nullptr) {
    copied->words.reset(new (std::nothrow) uint64_t[words]);
  }
  if (copied == nullptr || copied->words == nullptr) {
    return Held::outOfMemory;
  }
  std::memcpy(copied->words.get(), bytes, static_cast<size_t>(size));
  copied->length = static_cast<size_t>(size);
  image = reinterpret_cast<const unsigned char *>(copied->words.get());
  imageBytes = static_cast<size_t>(size);
  owner = std::move(copied);
  return Held::ok;
}

void frozenviews::addIsFrozenAccessor(v8::Isolate * isolate, v8::Local<v8::FunctionTemplate> ctorTemplate,
  v8::FunctionCallback getter, v8::Local<v8::Value> data) {
  v8::Local<v8::String> name;
  if (!v8utils::internalString(isolate, "isFrozen").ToLocal(&name)) {
    return;
  }
  v8::Local<v8::FunctionTemplate> getterTemplate = v8::FunctionTemplate::New(isolate, getter, data,
    v8::Signature::New(isolate, ctorTemplate), 0, v8::ConstructorBehavior::kThrow,
    v8::SideEffectType::kHasNoSideEffect);
  ctorTemplate->PrototypeTemplate()->SetAccessorProperty(name, getterTemplate, v8::Local<v8::FunctionTemplate>(),
    static_cast<v8::PropertyAttribute>(v8::DontEnum));
}
