// Frozen views: the container structs of a bitmap built over the bytes of its portable image. The library has a
// frozen reader only from 1.0 on, and it trusts the bytes and reads misaligned containers in place; building the
// structs here gives every supported version one reader that checks each container before the library sees it and
// copies only the containers that sit at an address their kind may not be read from.
#include "frozen.h"

#include <cstring>
#include <new>
#include <utility>

#include "../portable_format.h"
#include "../portable_validation.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    namespace {

      /** The alignment a container's bytes need to be read in place through the library's struct of its kind. */
      size_t alignmentOf(portable::ContainerKind kind) {
        return kind == portable::ContainerKind::bitset ? alignof(uint64_t) : alignof(uint16_t);
      }

      bool isAligned(const unsigned char * bytes, portable::ContainerKind kind) {
        return reinterpret_cast<uintptr_t>(bytes) % alignmentOf(kind) == 0;
      }

      /** Accepts every container: the walk alone checks the header and the bounds. */
      struct HeaderWalk {
        bool begin(uint32_t) { return true; }
        bool container(const portable::Container &) { return true; }
      };

      /** Counts the containers of each kind and the words the misaligned ones need as copies. */
      struct Census {
        uint32_t containers = 0;
        uint32_t arrays = 0;
        uint32_t bitsets = 0;
        uint32_t runs = 0;
        size_t copyWords = 0;

        bool begin(uint32_t count) {
          this->containers = count;
          return true;
        }

        bool container(const portable::Container & c) {
          switch (c.kind) {
            case portable::ContainerKind::array: ++this->arrays; break;
            case portable::ContainerKind::bitset: ++this->bitsets; break;
            case portable::ContainerKind::run: ++this->runs; break;
          }
          if (!isAligned(c.bytes, c.kind)) {
            this->copyWords += (c.byteCount + sizeof(uint64_t) - 1) / sizeof(uint64_t);
          }
          return true;
        }
      };

      template <typename T>
      std::unique_ptr<T[]> allocate(size_t count, bool & failed) {
        if (count == 0) {
          return nullptr;
        }
        std::unique_ptr<T[]> made(new (std::nothrow) T[count]());
        failed = failed || made == nullptr;
        return made;
      }

    }  // namespace

    /** Everything a checked view owns: the container array and the structs, and the aligned copies. */
    struct FrozenImage::Storage {
      std::unique_ptr<uint16_t[]> keys;
      std::unique_ptr<uint8_t[]> typecodes;
      std::unique_ptr<container_t *[]> containers;
      std::unique_ptr<array_container_t[]> arrays;
      std::unique_ptr<bitset_container_t[]> bitsets;
      std::unique_ptr<run_container_t[]> runs;
      std::unique_ptr<uint64_t[]> copies;
      size_t copyWords = 0;
      uint32_t containerCount = 0;
      uint32_t arrayCount = 0;
      uint32_t bitsetCount = 0;
      uint32_t runCount = 0;
    };

    namespace {

      /** Points each container struct at its bytes (or at an aligned copy of them) and checks it. */
      struct Builder {
        uint16_t * keys;
        uint8_t * typecodes;
        container_t ** containers;
        array_container_t * arrays;
        bitset_container_t * bitsets;
        run_container_t * runs;
        uint64_t * copies;
        int32_t at = 0;

        bool begin(uint32_t) { return true; }

        /** The bytes to read the container from: in place when aligned, otherwise copied once. */
        const unsigned char * placed(const portable::Container & c) {
          if (isAligned(c.bytes, c.kind)) {
            return c.bytes;
          }
          unsigned char * copy = reinterpret_cast<unsigned char *>(this->copies);
          std::memcpy(copy, c.bytes, c.byteCount);
          this->copies += (c.byteCount + sizeof(uint64_t) - 1) / sizeof(uint64_t);
          return copy;
        }

        bool container(const portable::Container & c) {
          const unsigned char * bytes = this->placed(c);
          container_t * built = nullptr;
          uint8_t typecode = 0;
          switch (c.kind) {
            case portable::ContainerKind::array: {
              if (!areArrayValuesValid(bytes, c.cardinality)) {
                return false;
              }
              array_container_t * array = this->arrays++;
              array->cardinality = static_cast<int32_t>(c.cardinality);
              array->capacity = static_cast<int32_t>(c.cardinality);
              array->array = reinterpret_cast<uint16_t *>(const_cast<unsigned char *>(bytes));
              built = array;
              typecode = arrayType;
              break;
            }
            case portable::ContainerKind::bitset: {
              if (bitsetValueCount(bytes) != c.cardinality) {
                return false;
              }
              bitset_container_t * bitset = this->bitsets++;
              bitset->cardinality = static_cast<int32_t>(c.cardinality);
              setBitsetWords(bitset, reinterpret_cast<uint64_t *>(const_cast<unsigned char *>(bytes)));
              built = bitset;
              typecode = bitsetType;
              break;
            }
            case portable::ContainerKind::run: {
              if (!areRunValuesValid(bytes, c.runCount, c.cardinality)) {
                return false;
              }
              run_container_t * run = this->runs++;
              run->n_runs = static_cast<int32_t>(c.runCount);
              run->capacity = static_cast<int32_t>(c.runCount);
              run->runs = reinterpret_cast<rle16_t *>(const_cast<unsigned char *>(bytes));
              built = run;
              typecode = runType;
              break;
            }
          }
          this->keys[this->at] = c.key;
          this->typecodes[this->at] = typecode;
          this->containers[this->at] = built;
          ++this->at;
          return true;
        }
      };

    }  // namespace

    FrozenImage::FrozenImage(std::shared_ptr<const FrozenBytes> owner, const unsigned char * data, size_t length) noexcept
        : owner(std::move(owner)), data(data), length(length) {
      std::memset(&this->roaring, 0, sizeof(this->roaring));
    }

    // The structs and copies are this object's own; the library is never asked to free any of them.
    FrozenImage::~FrozenImage() = default;

    std::unique_ptr<FrozenImage> FrozenImage::open(
      std::shared_ptr<const FrozenBytes> owner, const unsigned char * data, size_t length, size_t & imageBytes) {
      imageBytes = 0;
      HeaderWalk walk;
      size_t bytes = 0;
      if (owner == nullptr || !portable::walkImage(data, length, walk, &bytes)) {
        return nullptr;
      }
      std::unique_ptr<FrozenImage> image(new (std::nothrow) FrozenImage(std::move(owner), data, bytes));
      if (image != nullptr) {
        imageBytes = bytes;
      }
      return image;
    }

    bool FrozenImage::check() noexcept {
      if (this->checked) {
        return true;
      }
      this->failedForMemory = false;
      if (this->owner->closed()) {
        return false;
      }
      Census census;
      if (!portable::walkImage(this->data, this->length, census)) {
        return false;
      }
      std::unique_ptr<Storage> made(new (std::nothrow) Storage());
      if (made == nullptr) {
        this->failedForMemory = true;
        return false;
      }
      bool failed = false;
      made->keys = allocate<uint16_t>(census.containers, failed);
      made->typecodes = allocate<uint8_t>(census.containers, failed);
      made->containers = allocate<container_t *>(census.containers, failed);
      made->arrays = allocate<array_container_t>(census.arrays, failed);
      made->bitsets = allocate<bitset_container_t>(census.bitsets, failed);
      made->runs = allocate<run_container_t>(census.runs, failed);
      made->copies = allocate<uint64_t>(census.copyWords, failed);
      if (failed) {
        this->failedForMemory = true;
        return false;
      }
      made->copyWords = census.copyWords;
      made->containerCount = census.containers;
      made->arrayCount = census.arrays;
      made->bitsetCount = census.bitsets;
      made->runCount = census.runs;
      Builder builder{made->keys.get(), made->typecodes.get(), made->containers.get(), made->arrays.get(),
        made->bitsets.get(), made->runs.get(), made->copies.get()};
      if (!portable::walkImage(this->data, this->length, builder)) {
        return false;
      }
      roaring_array_t & ra = this->roaring.high_low_container;
      ra.size = static_cast<int32_t>(census.containers);
      ra.allocation_size = static_cast<int32_t>(census.containers);
      ra.keys = made->keys.get();
      ra.typecodes = made->typecodes.get();
      ra.containers = made->containers.get();
      this->storage = std::move(made);
      this->checked = true;
      return true;
    }

    int64_t FrozenImage::ownedBytes() const noexcept {
      int64_t total = static_cast<int64_t>(sizeof(FrozenImage)) + this->owner->heldBytes();
      const Storage * s = this->storage.get();
      if (s == nullptr) {
        return total;
      }
      total += static_cast<int64_t>(sizeof(Storage));
      total += static_cast<int64_t>(s->containerCount) *
               static_cast<int64_t>(sizeof(uint16_t) + sizeof(uint8_t) + sizeof(container_t *));
      total += static_cast<int64_t>(s->arrayCount * sizeof(array_container_t) +
                                    s->bitsetCount * sizeof(bitset_container_t) + s->runCount * sizeof(run_container_t));
      total += static_cast<int64_t>(s->copyWords * sizeof(uint64_t));
      return total;
    }

  }  // namespace engine
}  // namespace bitmap32
