// Files of portable images, mapped read-only, read through frozen views (RoaringBitmap32File in index.js). Opening
// walks the image headers only; each view checks its containers at its first read. The mapping lives while the
// file object or any of its views does, or until close(), after which the views throw.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "../core/mapped_file.h"
#include "../messages.h"
#include "guards.h"

namespace {

  /**
   * What a file handle holds: the mapping and where each image begins (the file's length last). Listed in its
   * environment, so that a teardown before the handle is collected (a Worker that ends) lets go of the file too.
   */
  struct FileRecord final : EnvironmentOwned {
    AddonData * const addon;
    std::shared_ptr<bitmap32::MappedFile> mapping;
    std::vector<size_t> offsets;
    v8::Global<v8::Object> handle;

    explicit FileRecord(AddonData * addon) : addon(addon) { addon->liveOwned.insert(this); }
    ~FileRecord() override {
      this->handle.Reset();
      this->addon->liveOwned.remove(this);
    }
  };

  void fileRecordCollected(const v8::WeakCallbackInfo<FileRecord> & info) { delete info.GetParameter(); }

  /** The key under which a handle keeps its record: private, so only this file reads or writes it. */
  v8::Local<v8::Private> recordKey(v8::Isolate * isolate) {
    v8::Local<v8::String> name;
    if (!v8utils::internalString(isolate, "bitmap32.fileRecord").ToLocal(&name)) {
      name = v8::String::Empty(isolate);
    }
    return v8::Private::ForApi(isolate, name);
  }

  /** The record of a file handle made by mapFile, or null (after throwing) for anything else. */
  FileRecord * recordOf(v8::Isolate * isolate, v8::Local<v8::Value> value) {
    v8::Local<v8::Value> held;
    if (!value->IsObject() ||
        !value.As<v8::Object>()->GetPrivate(isolate->GetCurrentContext(), recordKey(isolate)).ToLocal(&held) ||
        !held->IsExternal()) {
      v8utils::throwTypeError(isolate, messages::fileClosed);
      return nullptr;
    }
    return static_cast<FileRecord *>(v8compat::externalPointer(held.As<v8::External>()));
  }

}  // namespace

// mapFile(path): a handle whose `length` is the number of images.
void RoaringBitmap32::mapFile(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!info[0]->IsString()) {
    return v8utils::throwTypeError(isolate, messages::openFileNotPath);
  }
  const v8::String::Utf8Value path(isolate, info[0]);
  if (*path == nullptr || std::strlen(*path) != static_cast<size_t>(path.length())) {
    return v8utils::throwTypeError(isolate, messages::openFileNotPath);
  }
  char message[320];
  int error = 0;
  std::shared_ptr<bitmap32::MappedFile> mapping = bitmap32::MappedFile::open(*path, error);
  if (mapping == nullptr) {
    std::snprintf(message, sizeof(message), messages::openFileFailedFormat, std::strerror(error));
    return v8utils::throwError(isolate, message);
  }
  auto * record = new (std::nothrow) FileRecord(AddonData::from(info));
  if (record == nullptr) {
    return v8utils::throwError(isolate, messages::viewOutOfMemory);
  }
  size_t badOffset = 0;
  if (!mapping->imageOffsets(record->offsets, badOffset)) {
    delete record;
    std::snprintf(message, sizeof(message), messages::openFileNotImagesFormat, static_cast<unsigned long long>(badOffset));
    return v8utils::throwError(isolate, message);
  }
  record->mapping = std::move(mapping);
  v8::Local<v8::Object> handle = v8::Object::New(isolate);
  v8::Local<v8::String> lengthName;
  if (!handle->SetPrivate(context, recordKey(isolate), v8compat::newExternal(isolate, record)).FromMaybe(false) ||
      !v8utils::internalString(isolate, "length").ToLocal(&lengthName) ||
      !handle
         ->CreateDataProperty(context, lengthName,
           v8::Number::New(isolate, static_cast<double>(record->offsets.size() - 1)))
         .FromMaybe(false)) {
    delete record;
    return;
  }
  record->handle.Reset(isolate, handle);
  record->handle.SetWeak(record, fileRecordCollected, v8::WeakCallbackType::kParameter);
  info.GetReturnValue().Set(handle);
}

// fileView(handle, index): a new view of image index.
void RoaringBitmap32::fileView(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  FileRecord * record = recordOf(isolate, info[0]);
  if (record == nullptr) {
    return;
  }
  if (record->mapping->closed()) {
    return v8utils::throwError(isolate, messages::fileClosed);
  }
  const size_t count = record->offsets.size() - 1;
  if (!info[1]->IsUint32() || info[1].As<v8::Uint32>()->Value() >= count) {
    return v8utils::throwRangeError(isolate, messages::fileViewIndex);
  }
  const uint32_t index = info[1].As<v8::Uint32>()->Value();
  const size_t begin = record->offsets[index];
  const size_t length = record->offsets[index + 1] - begin;
  size_t imageBytes = 0;
  std::unique_ptr<bitmap32::engine::FrozenImage> image =
    bitmap32::engine::FrozenImage::open(record->mapping, record->mapping->data() + begin, length, imageBytes);
  if (image == nullptr) {
    return v8utils::throwError(isolate, messages::portableFailed);
  }
  v8::Local<v8::Object> instance;
  if (newView(AddonData::from(info), std::move(image)).ToLocal(&instance)) {
    info.GetReturnValue().Set(instance);
  }
}

// fileClose(handle): lets go of the file; its views throw from now on.
void RoaringBitmap32::fileClose(const FunctionInfo & info) {
  FileRecord * record = recordOf(info.GetIsolate(), info[0]);
  if (record != nullptr) {
    record->mapping->close();
  }
}
