#ifndef BITMAP32_MAPPED_FILE_H
#define BITMAP32_MAPPED_FILE_H

// A file of portable images mapped read-only, for frozen views that read their containers where they lie. The
// file must not shrink while it is mapped: a read of a page past its new end is a bus error, as with every
// memory-mapped store. Needs no V8 or Node.js header.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "engine/frozen.h"
#include "shared_ref.h"
#include "vector.h"

namespace bitmap32 {

  class MappedFile final : public engine::FrozenBytes {
   public:
    /** Maps the file read-only; null with error set to an errno value when it cannot be opened or mapped. */
    static SharedRef<MappedFile> open(const char * path, int & error);

    ~MappedFile() override;
    MappedFile(const MappedFile &) = delete;
    MappedFile & operator=(const MappedFile &) = delete;

    const unsigned char * data() const noexcept { return this->bytes; }
    size_t size() const noexcept { return this->length; }

    bool closed() const noexcept override { return this->isClosed.load(std::memory_order_acquire); }

    /**
     * Lets go of the file now: its pages are replaced by zero pages, so that the address range stays readable (a
     * view that reads after this reads zeros, never a freed address) until the last view lets go of the mapping.
     */
    void close() noexcept;

    enum class Walk { walked, refused, outOfMemory };

    /**
     * Walks the images one after the other with the header walk of serializedSizeOf: their offsets, the file's
     * length last, and what each header counts, so that a view of an image need not walk it again. Refused when
     * the bytes at badOffset are not a complete portable image. The headers are read through the file descriptor, in
     * windows, rather than through the mapping, whose first touch of each page costs a fault that maps the pages
     * around it too; the mapping is walked only where a window cannot answer (a run-format image larger than a
     * window). Called once, after open; the descriptor is closed after it.
     */
    Walk imageOffsets(Vector<size_t> & offsets, Vector<engine::FrozenImage::Counts> & counts, size_t & badOffset) const;

    /**
     * imageOffsets for a file of portable 64-bit images: each walked in the mapping with the header walk of the
     * 64-bit serializedSizeOf. Called once, after open, instead of imageOffsets.
     */
    Walk wideImageOffsets(Vector<size_t> & offsets, size_t & badOffset) const;

   private:
    /** Closes the descriptor once the walk no longer needs it. */
    void finishWalk() const;

    MappedFile(const unsigned char * bytes, size_t length, int descriptor) noexcept
        : bytes(bytes), length(length), descriptor(descriptor) {}

    const unsigned char * bytes;
    size_t length;
    /** The file, open until imageOffsets has walked it; -1 after. */
    mutable int descriptor;
    std::atomic<bool> isClosed{false};
  };

}  // namespace bitmap32

#endif
