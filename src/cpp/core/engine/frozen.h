#ifndef BITMAP32_ENGINE_FROZEN_H
#define BITMAP32_ENGINE_FROZEN_H

// A bitmap read where its portable image lies: the container structs are built over the bytes, never copying a
// container that sits where the library may read it (aligned for its kind). Opening reads the header only; the
// containers are checked, as strictly as the validated decoder checks them, the first time the bitmap is read.
// Nothing here ever hands view-owned memory to a library routine that frees or grows it. Needs no V8 or Node.js
// header.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "../shared_ref.h"

namespace bitmap32 {
  namespace engine {

    /**
     * What keeps the bytes of one or more images alive and readable: an owned copy, a buffer taken over from
     * JavaScript, or a file mapping. closed() turns true once the bytes may no longer be read (a mapping closed).
     */
    class FrozenBytes : public RefCounted {
     public:
      virtual bool closed() const noexcept { return false; }
      /** The native bytes this holds for one view alone (a copy, a buffer taken over); 0 when shared (a file). */
      virtual int64_t heldBytes() const noexcept { return 0; }
    };

    class FrozenImage {
     public:
      /** What a header walk counts of one image: its containers of each kind and the words its misaligned ones need. */
      struct Counts {
        uint32_t containers = 0;
        uint32_t arrays = 0;
        uint32_t bitsets = 0;
        uint32_t runs = 0;
        size_t copyWords = 0;
      };

      /**
       * Walks the header of the image at data[0, length) as open() does: true with its counts and its length in
       * imageBytes, false when the header is refused.
       */
      static bool count(const unsigned char * data, size_t length, Counts & counts, size_t & imageBytes) noexcept;

      enum class HeaderCount { counted, refused, needsImage };

      /**
       * count() from a copy of an image's first copiedBytes bytes, for an image that lies at address, with length
       * bytes from its start: the same rules, and the same counts and length. The format without run containers keeps
       * every count in its header, so the copy is enough for it whenever it holds the whole header; for anything else
       * (a run-format image, a header longer than the copy) the answer is needsImage, and count() must walk the image
       * itself.
       */
      static HeaderCount countCopiedHeader(const unsigned char * copy, size_t copiedBytes, uintptr_t address,
        size_t length, Counts & counts, size_t & imageBytes) noexcept;

      /**
       * open() for an image whose header count() walked at this same address, without walking it again; null when
       * memory ran out. Should the bytes change meanwhile, check() finds what no longer agrees with the counts.
       */
      static std::unique_ptr<FrozenImage> opened(
        SharedRef<const FrozenBytes> owner, const unsigned char * data, size_t length, const Counts & counts);

      /**
       * Walks the header of the portable image at data[0, length) (cookie, counts, keys ascending, every container
       * inside the bytes) without reading the containers. Null when the header is refused or memory ran out;
       * imageBytes then is 0, else the image's length. The bytes must stay unchanged while owner lives.
       */
      static std::unique_ptr<FrozenImage> open(
        SharedRef<const FrozenBytes> owner, const unsigned char * data, size_t length, size_t & imageBytes);

      ~FrozenImage();
      FrozenImage(const FrozenImage &) = delete;
      FrozenImage & operator=(const FrozenImage &) = delete;

      /** True once check() succeeded and while the bytes may still be read. */
      bool readable() const noexcept { return this->checked && !this->owner->closed(); }

      bool isClosed() const noexcept { return this->owner->closed(); }

      /**
       * Builds the container structs and checks every container once; false when one is damaged (the view then
       * stays unreadable) or memory ran out. Containers at addresses their kind may not be read from are copied to
       * aligned memory first, and the copy is what is checked and read.
       */
      bool check() noexcept;

      /** Whether the last failed check() failed for want of memory rather than a damaged container. */
      bool outOfMemory() const noexcept { return this->failedForMemory; }

      /** The bitmap over the bytes: empty until check() succeeded. Never to be changed or freed by the library. */
      const roaring_bitmap_t * bitmap() const noexcept { return &this->roaring; }

      /** The native memory this view holds beyond the bytes themselves (structs and aligned copies). */
      int64_t ownedBytes() const noexcept { return this->viewBytes() + this->owner->heldBytes(); }

      /** ownedBytes less the bytes' holder: what this view adds to holders shared with other views. */
      int64_t viewBytes() const noexcept;

     private:
      FrozenImage(SharedRef<const FrozenBytes> owner, const unsigned char * data, size_t length,
        const Counts & counts) noexcept;

      SharedRef<const FrozenBytes> owner;
      const unsigned char * data;
      size_t length;
      bool checked = false;
      bool damaged = false;
      bool failedForMemory = false;
      roaring_bitmap_t roaring;
      Counts counts;
      /**
       * Once checked, the one block the view owns: the container array, the structs and the aligned copies, each part
       * 8-byte aligned.
       */
      std::unique_ptr<uint64_t[]> block;
      size_t blockWords = 0;
    };

  }  // namespace engine
}  // namespace bitmap32

#endif
