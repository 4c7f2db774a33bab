#ifndef BITMAP32_CORE_BITMAP64_FROZEN_H
#define BITMAP32_CORE_BITMAP64_FROZEN_H

// A 64-bit set read where its portable image lies: one 32-bit frozen view (engine/frozen.h) per bucket image, so that
// the rules of those views hold here too: the header is walked at open, every container is checked before its first
// read, and a container at an address its kind may not be read from is copied. Buckets of so few values that the
// decoder keeps them inline are read inline here too, so that the view's buckets are the decoded copy's. Needs no V8
// or Node.js header.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "../engine/frozen.h"
#include "buckets.h"
#include "vector.h"

namespace bitmap64 {

  class FrozenImage64 {
   public:
    enum class Opened { ok, invalid, outOfMemory };

    /**
     * Walks the header of the portable 64-bit image at data[0, length) (count, highs ascending, each bucket's 32-bit
     * header) without reading a container. imageBytes receives the image's length when it opens. The bytes must
     * stay unchanged while owner lives.
     */
    static Opened open(bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> owner, const unsigned char * data,
      size_t length, std::unique_ptr<FrozenImage64> & out, size_t & imageBytes);

    ~FrozenImage64() = default;
    FrozenImage64(const FrozenImage64 &) = delete;
    FrozenImage64 & operator=(const FrozenImage64 &) = delete;

    bool readable() const noexcept { return this->checked && !this->owner->closed(); }
    bool isClosed() const noexcept { return this->owner->closed(); }

    /**
     * Checks every container once and builds into out (empty) the buckets over the views; false when a container is
     * damaged (for good) or memory ran out (out then left empty). The buckets' bitmaps are the views': out must be
     * let go of through forget(), never freed, and never changed.
     */
    bool check(Buckets & out) noexcept;

    /** Whether the last failed check() failed for want of memory rather than a damaged container. */
    bool outOfMemory() const noexcept { return this->failedForMemory; }

    /** Empties buckets that check() built, giving their bitmaps back to no one (they are the views'). */
    static void forget(Buckets & built) noexcept;

    /** The native memory the view holds: its records, the buckets' structs and aligned copies, and its bytes. */
    int64_t ownedBytes() const noexcept;

   private:
    /** One bucket that holds values: read inline (image null) or through its 32-bit view. */
    struct Part {
      uint32_t high;
      const unsigned char * bytes;
      size_t length;
      std::unique_ptr<bitmap32::engine::FrozenImage> image;
    };

    explicit FrozenImage64(bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> owner) noexcept
        : owner(std::move(owner)) {}

    bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> owner;
    Vector<Part> parts;
    size_t bucketBytes = 0;
    bool checked = false;
    bool damaged = false;
    bool failedForMemory = false;
  };

}  // namespace bitmap64

#endif
