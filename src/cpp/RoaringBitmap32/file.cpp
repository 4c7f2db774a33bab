// Files of portable images, mapped read-only, read through frozen views (RoaringBitmap32File and RoaringBitmap64File
// in frozen-files.js). Opening walks the image headers only; each view checks its containers at its first read. The
// mapping lives while the file object or any of its views does, or until close(), after which the views throw.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <algorithm>
#include <utility>

#include "../RoaringBitmap64/RoaringBitmap64.h"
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
    /** A file of portable 64-bit images, read through RoaringBitmap64 views. */
    bool wide = false;
    bitmap32::SharedRef<bitmap32::MappedFile> mapping;
    bitmap32::Vector<size_t> offsets;
    /** What the walk at open counted of each image's header: a view is made without walking it again. */
    bitmap32::Vector<bitmap32::engine::FrozenImage::Counts> counts;
    v8::Global<v8::Object> handle;

    explicit FileRecord(AddonData * addon) : addon(addon) { addon->liveOwned.insert(this); }
    ~FileRecord() override {
      this->handle.Reset();
      this->addon->liveOwned.remove(this);
    }
  };

  /** The texts of one class's files. */
  struct FileTexts {
    const char * notPath;
    const char * failedFormat;
    const char * notImagesFormat;
    const char * viewIndex;
    const char * closed;
  };

  const FileTexts texts32{messages::openFileNotPath, messages::openFileFailedFormat, messages::openFileNotImagesFormat,
    messages::fileViewIndex, messages::fileClosed};
  const FileTexts texts64{messages64::openFileNotPath, messages64::openFileFailedFormat,
    messages64::openFileNotImagesFormat, messages64::fileViewIndex, messages64::fileClosed};

  const FileTexts & textsOf(bool wide) { return wide ? texts64 : texts32; }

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

// mapFile(path, wide): a handle whose `length` is the number of images; portable 64-bit images when wide is true.
void RoaringBitmap32::mapFile(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const bool wide = info[1]->IsTrue();
  const FileTexts & texts = textsOf(wide);
  if (!info[0]->IsString()) {
    return v8utils::throwTypeError(isolate, texts.notPath);
  }
  const v8::String::Utf8Value path(isolate, info[0]);
  if (*path == nullptr || std::strlen(*path) != static_cast<size_t>(path.length())) {
    return v8utils::throwTypeError(isolate, texts.notPath);
  }
  char message[320];
  int error = 0;
  bitmap32::SharedRef<bitmap32::MappedFile> mapping = bitmap32::MappedFile::open(*path, error);
  if (mapping == nullptr) {
    std::snprintf(message, sizeof(message), texts.failedFormat, std::strerror(error));
    return v8utils::throwError(isolate, message);
  }
  auto * record = new (std::nothrow) FileRecord(AddonData::from(info));
  if (record == nullptr) {
    return v8utils::throwError(isolate, messages::viewOutOfMemory);
  }
  record->wide = wide;
  size_t badOffset = 0;
  const bitmap32::MappedFile::Walk walk = wide ? mapping->wideImageOffsets(record->offsets, badOffset)
                                               : mapping->imageOffsets(record->offsets, record->counts, badOffset);
  if (walk != bitmap32::MappedFile::Walk::walked) {
    delete record;
    if (walk == bitmap32::MappedFile::Walk::outOfMemory) {
      return v8utils::throwError(isolate, messages::viewOutOfMemory);
    }
    std::snprintf(message, sizeof(message), texts.notImagesFormat, static_cast<unsigned long long>(badOffset));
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

namespace {

  /** The most views one fileViews call makes. */
  constexpr size_t viewBatch = 256;

  /** A new view of image index of an open file; empty after throwing. */
  v8::MaybeLocal<v8::Object> viewOfImage(AddonData * addon, FileRecord & record, size_t index) {
    const size_t begin = record.offsets[index];
    if (record.wide) {
      return RoaringBitmap64::newView(
        addon, record.mapping, record.mapping->data() + begin, record.offsets[index + 1] - begin);
    }
    std::unique_ptr<bitmap32::engine::FrozenImage> image = bitmap32::engine::FrozenImage::opened(
      record.mapping, record.mapping->data() + begin, record.offsets[index + 1] - begin, record.counts[index]);
    return RoaringBitmap32::newView(addon, std::move(image));
  }

  /** The record of an open file, or null after throwing. */
  FileRecord * openRecordOf(v8::Isolate * isolate, v8::Local<v8::Value> value) {
    FileRecord * record = recordOf(isolate, value);
    if (record != nullptr && record->mapping->closed()) {
      v8utils::throwError(isolate, textsOf(record->wide).closed);
      return nullptr;
    }
    return record;
  }

}  // namespace

// fileView(handle, index): a new view of image index.
void RoaringBitmap32::fileView(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  FileRecord * record = openRecordOf(isolate, info[0]);
  if (record == nullptr) {
    return;
  }
  const size_t count = record->offsets.size() - 1;
  if (!info[1]->IsUint32() || info[1].As<v8::Uint32>()->Value() >= count) {
    return v8utils::throwRangeError(isolate, textsOf(record->wide).viewIndex);
  }
  v8::Local<v8::Object> instance;
  if (viewOfImage(AddonData::from(info), *record, info[1].As<v8::Uint32>()->Value()).ToLocal(&instance)) {
    info.GetReturnValue().Set(instance);
  }
}

// fileViews(handle, start, end): an array of new views of images [start, end) in one call, at most viewBatch of
// them (end clamped to start + viewBatch and to the number of images).
void RoaringBitmap32::fileViews(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  FileRecord * record = openRecordOf(isolate, info[0]);
  if (record == nullptr) {
    return;
  }
  const size_t count = record->offsets.size() - 1;
  if (!info[1]->IsUint32() || !info[2]->IsUint32()) {
    return v8utils::throwRangeError(isolate, textsOf(record->wide).viewIndex);
  }
  const size_t start = std::min<size_t>(info[1].As<v8::Uint32>()->Value(), count);
  const size_t end = std::min({static_cast<size_t>(info[2].As<v8::Uint32>()->Value()), count, start + viewBatch});
  AddonData * addon = AddonData::from(info);
  v8::Local<v8::Value> views[viewBatch];
  for (size_t i = start; i < end; ++i) {
    v8::Local<v8::Object> instance;
    if (!viewOfImage(addon, *record, i).ToLocal(&instance)) {
      return;
    }
    views[i - start] = instance;
  }
  info.GetReturnValue().Set(v8::Array::New(isolate, views, end > start ? end - start : 0));
}

// fileClose(handle): lets go of the file; its views throw from now on.
void RoaringBitmap32::fileClose(const FunctionInfo & info) {
  FileRecord * record = recordOf(info.GetIsolate(), info[0]);
  if (record != nullptr) {
    record->mapping->close();
  }
}
