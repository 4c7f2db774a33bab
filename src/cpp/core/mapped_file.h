#ifndef BITMAP32_MAPPED_FILE_H
#define BITMAP32_MAPPED_FILE_H

// A file of portable images mapped read-only, for frozen views that read their containers where they lie. The
// file must not shrink while it is mapped: a read of a page past its new end is a bus error, as with every
// memory-mapped store. Needs no V8 or Node.js header.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/frozen.h"

namespace bitmap32 {

  class MappedFile final : public engine::FrozenBytes {
   public:
    /** Maps the file read-only; null with error set to an errno value when it cannot be opened or mapped. */
    static std::shared_ptr<MappedFile> open(const char * path, int & error);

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

    /**
     * Walks the images one after the other with the header walk of serializedSizeOf: their offsets, the file's
     * length last, and what each header counts, so that a view of an image need not walk it again. False when the
     * bytes at badOffset are not a complete portable image.
     */
    bool imageOffsets(std::vector<size_t> & offsets, std::vector<engine::FrozenImage::Counts> & counts,
      size_t & badOffset) const;

   private:
    MappedFile(const unsigned char * bytes, size_t length) noexcept : bytes(bytes), length(length) {}

    const unsigned char * bytes;
    size_t length;
    std::atomic<bool> isClosed{false};
  };

}  // namespace bitmap32

#endif
