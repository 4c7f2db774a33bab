#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "bitmap64/codec.h"
#include "portable_format.h"


namespace bitmap32 {

  SharedRef<MappedFile> MappedFile::open(const char * path, int & error) {
    error = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      error = errno;
      ::close(fd);
      return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
      ::close(fd);
      error = EINVAL;
      return nullptr;
    }
    const size_t length = static_cast<size_t>(info.st_size);
    const unsigned char * bytes = nullptr;
    if (length != 0) {
      void * mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped == MAP_FAILED) {
        error = errno;
        ::close(fd);
        return nullptr;
      }
      bytes = static_cast<const unsigned char *>(mapped);
    }
    // The mapping keeps the file's pages; the descriptor serves the header walk only.
    SharedRef<MappedFile> file = SharedRef<MappedFile>::adopt(new (std::nothrow) MappedFile(bytes, length, fd));
    if (file == nullptr) {
      if (bytes != nullptr) {
        ::munmap(const_cast<unsigned char *>(bytes), length);
      }
      ::close(fd);
      error = ENOMEM;
    }
    return file;
  }

  MappedFile::~MappedFile() {
    if (this->descriptor >= 0) {
      ::close(this->descriptor);
    }
    if (this->bytes != nullptr) {
      ::munmap(const_cast<unsigned char *>(this->bytes), this->length);
    }
  }

  void MappedFile::close() noexcept {
    if (this->isClosed.exchange(true, std::memory_order_acq_rel) || this->bytes == nullptr) {
      return;
    }
    // MAP_FIXED over the same range swaps the file's pages for anonymous zero pages in one step.
    ::mmap(const_cast<unsigned char *>(this->bytes), this->length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
      -1, 0);
  }

  namespace {

    /** Bytes read for an image's header when it follows a large image. */
    constexpr size_t headerWindow = 1024;
    /**
     * After an image of at most this many bytes, the next header is walked in the mapping: small images lie many to a
     * page, so the faults are few and a read per image would cost more.
     */
    constexpr size_t smallImage = 4096;

    /** A window of the file read with pread, starting at an offset that is a multiple of 8, as the mapping's are. */
    class Window {
     public:
      Window(int descriptor, size_t fileLength) : descriptor(descriptor), fileLength(fileLength) {}

      /** Reads at least wanted bytes from at (fewer at the end of the file); false when the read or memory failed. */
      bool readAt(size_t at, size_t wanted) {
        this->start = at - at % sizeof(uint64_t);
        this->end = this->start;
        const size_t bytes = std::min(wanted + (at - this->start), this->fileLength - this->start);
        const size_t words = (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
        if (words > this->capacity) {
          this->words.reset(new (std::nothrow) uint64_t[words]);
          this->capacity = this->words == nullptr ? 0 : words;
          if (this->words == nullptr) {
            return false;
          }
        }
        size_t got = 0;
        while (got < bytes) {
          const ssize_t n = ::pread(this->descriptor, reinterpret_cast<unsigned char *>(this->words.get()) + got,
            bytes - got, static_cast<off_t>(this->start + got));
          if (n < 0 && errno == EINTR) {
            continue;
          }
          if (n <= 0) {
            return false;
          }
          got += static_cast<size_t>(n);
        }
        this->end = this->start + got;
        return true;
      }

      bool reachesEnd() const { return this->end == this->fileLength; }
      /** The copy of the file's byte at offset (at or after where it was read from), and the bytes held from there. */
      const unsigned char * at(size_t offset) const {
        return reinterpret_cast<const unsigned char *>(this->words.get()) + (offset - this->start);
      }
      size_t after(size_t offset) const { return this->end - offset; }

     private:
      int descriptor;
      size_t fileLength;
      std::unique_ptr<uint64_t[]> words;
      size_t capacity = 0;
      size_t start = 0;
      size_t end = 0;
    };

    /** The header length of an image of the format without runs whose first 8 bytes the copy holds, else 0. */
    size_t plainHeaderBytes(const unsigned char * copy, size_t copied) {
      if (copied < 8 || portable::loadOnce32(copy) != portable::cookieWithoutRuns) {
        return 0;
      }
      return 8 + 8 * static_cast<size_t>(std::min(portable::loadOnce32(copy + 4), portable::maxContainers));
    }

  }  // namespace

  MappedFile::Walk MappedFile::imageOffsets(
    Vector<size_t> & offsets, Vector<engine::FrozenImage::Counts> & counts, size_t & badOffset) const {
    offsets.clear();
    counts.clear();
    Window window(this->descriptor, this->length);
    bool reads = this->descriptor >= 0;
    size_t lastImage = 0;
    size_t lastHeader = 0;  // the header length of the last image, read whole at once for the next one
    size_t at = 0;
    while (at < this->length) {
      engine::FrozenImage::Counts image;
      size_t bytes = 0;
      bool counted = false;
      bool known = false;
      if (reads && lastImage > smallImage) {
        reads = window.readAt(at, std::max(headerWindow, lastHeader));
        lastHeader = reads ? plainHeaderBytes(window.at(at), window.after(at)) : 0;
        if (reads && window.after(at) < lastHeader && !window.reachesEnd()) {
          reads = window.readAt(at, lastHeader);
        }
      }
      if (reads && lastImage > smallImage) {
        // An image that lies whole in the window walks there as it would in the mapping: the bytes are the same,
        // and each 8-byte boundary falls where it falls in the mapping.
        if (engine::FrozenImage::count(window.at(at), window.after(at), image, bytes)) {
          counted = known = true;
        } else if (window.reachesEnd()) {
          known = true;  // the window holds the rest of the file: the walk's refusal is the answer
        } else {
          const uintptr_t address = reinterpret_cast<uintptr_t>(this->bytes + at);
          switch (engine::FrozenImage::countCopiedHeader(
            window.at(at), window.after(at), address, this->length - at, image, bytes)) {
            case engine::FrozenImage::HeaderCount::counted: counted = known = true; break;
            case engine::FrozenImage::HeaderCount::refused: known = true; break;
            case engine::FrozenImage::HeaderCount::needsImage: break;
          }
        }
      }
      if (!known) {
        counted = engine::FrozenImage::count(this->bytes + at, this->length - at, image, bytes);
      }
      if (!counted) {
        badOffset = at;
        this->finishWalk();
        return Walk::refused;
      }
      if (!offsets.push_back(at) || !counts.push_back(image)) {
        this->finishWalk();
        return Walk::outOfMemory;
      }
      lastImage = bytes;
      at += bytes;
    }
    this->finishWalk();
    return offsets.push_back(at) ? Walk::walked : Walk::outOfMemory;
  }

  MappedFile::Walk MappedFile::wideImageOffsets(Vector<size_t> & offsets, size_t & badOffset) const {
    this->finishWalk();
    offsets.clear();
    size_t at = 0;
    while (at < this->length) {
      const size_t bytes = bitmap64::imageSizeOf(this->bytes + at, this->length - at);
      if (bytes == 0) {
        badOffset = at;
        return Walk::refused;
      }
      if (!offsets.push_back(at)) {
        return Walk::outOfMemory;
      }
      at += bytes;
    }
    return offsets.push_back(at) ? Walk::walked : Walk::outOfMemory;
  }

  void MappedFile::finishWalk() const {
    if (this->descriptor >= 0) {
      ::close(this->descriptor);
      this->descriptor = -1;
    }
  }

}  // namespace bitmap32
