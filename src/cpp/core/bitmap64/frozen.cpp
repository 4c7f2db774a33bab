// 64-bit frozen views: a 32-bit frozen view per bucket image, and the inline buckets read at the first check.
#include "frozen.h"

#include <new>
#include <utility>

#include "../portable_format.h"
#include "codec.h"

namespace bitmap64 {

  namespace {

    constexpr size_t countBytes = 8;
    constexpr size_t keyBytes = 4;
    // The smallest portable 32-bit image: the no-run cookie and a count of 0.
    constexpr size_t minimumImageBytes = 8;

    /** What a bucket's header says of it: no value, few enough values for the inline form, or a full bitmap. */
    struct Shape {
      uint32_t containers = 0;
      uint64_t values = 0;
      bool arraysOnly = true;

      bool begin(uint32_t count) {
        this->containers = count;
        return true;
      }

      bool container(const bitmap32::portable::Container & c) {
        this->arraysOnly = this->arraysOnly && c.kind == bitmap32::portable::ContainerKind::array;
        this->values += c.cardinality;
        return true;
      }

      /** What the decoder keeps inline (and settle() makes inline): so few values, all in array containers. */
      bool inlineBucket() const { return this->arraysOnly && this->values <= smallCapacity; }
    };

  }  // namespace

  FrozenImage64::Opened FrozenImage64::open(bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> owner,
    const unsigned char * data, size_t length, std::unique_ptr<FrozenImage64> & out, size_t & imageBytes) {
    out.reset();
    imageBytes = 0;
    if (owner == nullptr || data == nullptr || length < countBytes) {
      return Opened::invalid;
    }
    const uint64_t count = static_cast<uint64_t>(bitmap32::portable::loadOnce32(data)) |
                           (static_cast<uint64_t>(bitmap32::portable::loadOnce32(data + 4)) << 32);
    // Each bucket takes its key and at least the smallest image: the bytes bound the count before memory is reserved.
    if (count > (length - countBytes) / (keyBytes + minimumImageBytes)) {
      return Opened::invalid;
    }
    std::unique_ptr<FrozenImage64> made(new (std::nothrow) FrozenImage64(owner));
    if (made == nullptr || !made->parts.reserve(static_cast<size_t>(count))) {
      return Opened::outOfMemory;
    }
    size_t position = countBytes;
    int64_t previous = -1;
    for (uint64_t k = 0; k < count; ++k) {
      if (length - position < keyBytes) {
        return Opened::invalid;
      }
      const uint32_t high = bitmap32::portable::loadOnce32(data + position);
      position += keyBytes;
      if (static_cast<int64_t>(high) <= previous) {
        return Opened::invalid;
      }
      previous = high;
      Shape shape;
      size_t used = 0;
      if (!bitmap32::portable::walkImage(data + position, length - position, shape, &used)) {
        return Opened::invalid;
      }
      const unsigned char * bucket = data + position;
      position += used;
      // A bucket of no value is dropped, as the decoder drops it.
      if (shape.containers == 0) {
        continue;
      }
      Part part{high, bucket, used, nullptr};
      if (!shape.inlineBucket()) {
        size_t opened = 0;
        part.image = bitmap32::engine::FrozenImage::open(owner, bucket, used, opened);
        // Its header was just walked over the same, unchanging bytes: only memory can fail here.
        if (part.image == nullptr) {
          return Opened::outOfMemory;
        }
      }
      static_cast<void>(made->parts.push_back(std::move(part)));  // within the room reserved
    }
    imageBytes = position;
    out = std::move(made);
    return Opened::ok;
  }

  bool FrozenImage64::check(Buckets & out) noexcept {
    if (this->checked) {
      return true;
    }
    this->failedForMemory = false;
    if (this->damaged || this->owner->closed()) {
      return false;
    }
    Buckets built;
    if (!built.list.reserve(this->parts.size())) {
      this->failedForMemory = true;
      return false;
    }
    for (Part & part : this->parts) {
      if (part.image == nullptr) {
        uint32_t lows[smallCapacity];
        uint32_t n = 0;
        if (!readSmallImage(part.bytes, part.length, lows, n) || n == 0) {
          forget(built);
          this->damaged = true;
          return false;
        }
        static_cast<void>(built.list.emplace_back(part.high, lows, n));  // within the room reserved
        continue;
      }
      if (!part.image->check()) {
        forget(built);
        this->failedForMemory = part.image->outOfMemory();
        this->damaged = !this->failedForMemory;
        return false;
      }
      // The bucket reads the view's bitmap and never owns it: forget() gives it back before the list goes.
      static_cast<void>(built.list.emplace_back(
        part.high, BitmapPtr(const_cast<roaring_bitmap_t *>(part.image->bitmap()))));  // within the room reserved
    }
    out = std::move(built);
    this->bucketBytes = this->parts.size() * sizeof(Bucket);
    this->checked = true;
    return true;
  }

  void FrozenImage64::forget(Buckets & built) noexcept {
    for (Bucket & bucket : built.list) {
      if (!bucket.isSmall()) {
        bucket.releaseBitmap();
      }
    }
    built.list.clear();
  }

  int64_t FrozenImage64::ownedBytes() const noexcept {
    int64_t total =
      static_cast<int64_t>(sizeof(FrozenImage64) + this->parts.capacity() * sizeof(Part) + this->bucketBytes);
    for (const Part & part : this->parts) {
      if (part.image != nullptr) {
        total += part.image->viewBytes();
      }
    }
    return total + this->owner->heldBytes();
  }

}  // namespace bitmap64
