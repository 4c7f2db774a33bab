#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>


namespace bitmap32 {

  std::shared_ptr<MappedFile> MappedFile::open(const char * path, int & error) {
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
    // The mapping keeps the file's pages; the descriptor is not needed past this point.
    ::close(fd);
    std::shared_ptr<MappedFile> file(new (std::nothrow) MappedFile(bytes, length));
    if (file == nullptr) {
      if (bytes != nullptr) {
        ::munmap(const_cast<unsigned char *>(bytes), length);
      }
      error = ENOMEM;
    }
    return file;
  }

  MappedFile::~MappedFile() {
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

  bool MappedFile::imageOffsets(std::vector<size_t> & offsets, std::vector<engine::FrozenImage::Counts> & counts,
    size_t & badOffset) const {
    offsets.clear();
    counts.clear();
    size_t at = 0;
    while (at < this->length) {
      engine::FrozenImage::Counts image;
      size_t bytes = 0;
      if (!engine::FrozenImage::count(this->bytes + at, this->length - at, image, bytes)) {
        badOffset = at;
        return false;
      }
      offsets.push_back(at);
      counts.push_back(image);
      at += bytes;
    }
    offsets.push_back(at);
    return true;
  }

}  // namespace bitmap32
