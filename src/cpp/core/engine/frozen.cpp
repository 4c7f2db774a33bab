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

      bool isAligned(uintptr_t address, portable::ContainerKind kind) { return address % alignmentOf(kind) == 0; }

      bool isAligned(const unsigned char * bytes, portable::ContainerKind kind) {
        return isAligned(reinterpret_cast<uintptr_t>(bytes), kind);
      }

      /** Counts the containers of each kind and the words the misaligned ones need as copies. */
      struct Census {
        FrozenImage::Counts & counts;

        bool begin(uint32_t count) {
          this->counts.containers = count;
          return true;
        }

        bool container(const portable::Container & c) {
          switch (c.kind) {
            case portable::ContainerKind::array: ++this->counts.arrays; break;
            case portable::ContainerKind::bitset: ++this->counts.bitsets; break;
            case portable::ContainerKind::run: ++this->counts.runs; break;
          }
          if (!isAligned(c.bytes, c.kind)) {
            this->counts.copyWords += (c.byteCount + sizeof(uint64_t) - 1) / sizeof(uint64_t);
          }
          return true;
        }
      };

      /** Words of 8 bytes that count items of type T take, so that every part of one block stays 8-byte aligned. */
      template <typename T>
      size_t wordsFor(size_t count) {
        return (count * sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
      }

    }  // namespace

    namespace {

      /** Points each container struct at its bytes (or at an aligned copy of them) and checks it. */
      struct Builder {
        /** Where each part ends: bytes changed since they were counted (a file changed in place) stop the walk. */
        const FrozenImage::Counts & counts;
        uint16_t * keys;
        uint8_t * typecodes;
        container_t ** containers;
        array_container_t * arrays;
        bitset_container_t * bitsets;
        run_container_t * runs;
        uint64_t * copies;
        int32_t at = 0;
        uint32_t arrayCount = 0;
        uint32_t bitsetCount = 0;
        uint32_t runCount = 0;
        size_t copiedWords = 0;

        bool begin(uint32_t containers) { return containers == this->counts.containers; }

        /** Whether one more container of its kind, and its copy, fit the parts the counts sized. */
        bool fits(const portable::Container & c) {
          uint32_t & kindCount = c.kind == portable::ContainerKind::array    ? this->arrayCount
                                 : c.kind == portable::ContainerKind::bitset ? this->bitsetCount
                                                                             : this->runCount;
          const uint32_t kindLimit = c.kind == portable::ContainerKind::array    ? this->counts.arrays
                                     : c.kind == portable::ContainerKind::bitset ? this->counts.bitsets
                                                                                 : this->counts.runs;
          if (kindCount == kindLimit) {
            return false;
          }
          ++kindCount;
          if (!isAligned(c.bytes, c.kind)) {
            const size_t words = (c.byteCount + sizeof(uint64_t) - 1) / sizeof(uint64_t);
            if (words > this->counts.copyWords - this->copiedWords) {
              return false;
            }
            this->copiedWords += words;
          }
          return true;
        }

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
          if (!this->fits(c)) {
            return false;
          }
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

    FrozenImage::FrozenImage(SharedRef<const FrozenBytes> owner, const unsigned char * data, size_t length,
      const Counts & counts) noexcept
        : owner(std::move(owner)), data(data), length(length), counts(counts) {
      std::memset(&this->roaring, 0, sizeof(this->roaring));
    }

    // The structs and copies are this object's own; the library is never asked to free any of them.
    FrozenImage::~FrozenImage() = default;

    bool FrozenImage::count(const unsigned char * data, size_t length, Counts & counts, size_t & imageBytes) noexcept {
      counts = Counts();
      imageBytes = 0;
      Census census{counts};
      return portable::walkImage(data, length, census, &imageBytes);
    }

    FrozenImage::HeaderCount FrozenImage::countCopiedHeader(const unsigned char * copy, size_t copiedBytes,
      uintptr_t address, size_t length, Counts & counts, size_t & imageBytes) noexcept {
      counts = Counts();
      imageBytes = 0;
      if (copiedBytes < 8 || length < 8 || portable::loadOnce32(copy) != portable::cookieWithoutRuns) {
        return HeaderCount::needsImage;
      }
      // The walk of portable::walkImage for this format, with its positions checked against length and its
      // header read from the copy.
      const uint32_t count = portable::loadOnce32(copy + 4);
      if (count > portable::maxContainers) {
        return HeaderCount::refused;
      }
      size_t position = 8;
      const size_t headerBytes = static_cast<size_t>(count) * 4;
      if (length - position < 2 * headerBytes) {
        return HeaderCount::refused;
      }
      const unsigned char * keysAndCardinalities = copy + position;
      position += 2 * headerBytes;  // the offsets follow the keys and cardinalities; the walk skips them
      if (copiedBytes < position) {
        return HeaderCount::needsImage;
      }
      counts.containers = count;
      int32_t previousKey = -1;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t key = portable::loadOnce16(keysAndCardinalities + 4 * k);
        if (static_cast<int32_t>(key) <= previousKey) {
          return HeaderCount::refused;
        }
        previousKey = static_cast<int32_t>(key);
        const uint32_t cardinality = portable::loadOnce16(keysAndCardinalities + 4 * k + 2) + 1;
        const bool bitset = cardinality > portable::arrayMaxCardinality;
        const portable::ContainerKind kind = bitset ? portable::ContainerKind::bitset : portable::ContainerKind::array;
        const size_t byteCount = bitset ? portable::bitsetBytes : static_cast<size_t>(cardinality) * 2;
        if (length - position < byteCount) {
          return HeaderCount::refused;
        }
        ++(bitset ? counts.bitsets : counts.arrays);
        if (!isAligned(address + position, kind)) {
          counts.copyWords += (byteCount + sizeof(uint64_t) - 1) / sizeof(uint64_t);
        }
        position += byteCount;
      }
      imageBytes = position;
      return HeaderCount::counted;
    }

    std::unique_ptr<FrozenImage> FrozenImage::opened(
      SharedRef<const FrozenBytes> owner, const unsigned char * data, size_t length, const Counts & counts) {
      if (owner == nullptr) {
        return nullptr;
      }
      return std::unique_ptr<FrozenImage>(new (std::nothrow) FrozenImage(std::move(owner), data, length, counts));
    }

    std::unique_ptr<FrozenImage> FrozenImage::open(
      SharedRef<const FrozenBytes> owner, const unsigned char * data, size_t length, size_t & imageBytes) {
      Counts counts;
      size_t bytes = 0;
      imageBytes = 0;
      if (owner == nullptr || !count(data, length, counts, bytes)) {
        return nullptr;
      }
      std::unique_ptr<FrozenImage> image = opened(std::move(owner), data, bytes, counts);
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
      if (this->damaged || this->owner->closed()) {
        return false;
      }
      const Counts & census = this->counts;
      const size_t keyWords = wordsFor<uint16_t>(census.containers);
      const size_t typecodeWords = wordsFor<uint8_t>(census.containers);
      const size_t pointerWords = wordsFor<container_t *>(census.containers);
      const size_t arrayWords = wordsFor<array_container_t>(census.arrays);
      const size_t bitsetWords = wordsFor<bitset_container_t>(census.bitsets);
      const size_t runWords = wordsFor<run_container_t>(census.runs);
      const size_t total = keyWords + typecodeWords + pointerWords + arrayWords + bitsetWords + runWords + census.copyWords;
      std::unique_ptr<uint64_t[]> block(total == 0 ? nullptr : new (std::nothrow) uint64_t[total]);
      if (total != 0 && block == nullptr) {
        this->failedForMemory = true;
        return false;
      }
      uint64_t * at = block.get();
      const auto carve = [&at](size_t words) {
        uint64_t * part = at;
        at += words;
        return part;
      };
      auto * keys = reinterpret_cast<uint16_t *>(carve(keyWords));
      auto * typecodes = reinterpret_cast<uint8_t *>(carve(typecodeWords));
      auto * containers = reinterpret_cast<container_t **>(carve(pointerWords));
      Builder builder{census, keys, typecodes, containers, reinterpret_cast<array_container_t *>(carve(arrayWords)),
        reinterpret_cast<bitset_container_t *>(carve(bitsetWords)), reinterpret_cast<run_container_t *>(carve(runWords)),
        carve(census.copyWords)};
      if (!portable::walkImage(this->data, this->length, builder)) {
        // A damaged container stays damaged: later reads are refused without a second walk.
        this->damaged = true;
        return false;
      }
      roaring_array_t & ra = this->roaring.high_low_container;
      ra.size = static_cast<int32_t>(census.containers);
      ra.allocation_size = static_cast<int32_t>(census.containers);
      ra.keys = keys;
      ra.typecodes = typecodes;
      ra.containers = containers;
      this->block = std::move(block);
      this->blockWords = total;
      this->checked = true;
      return true;
    }

    int64_t FrozenImage::viewBytes() const noexcept {
      return static_cast<int64_t>(sizeof(FrozenImage) + this->blockWords * sizeof(uint64_t));
    }

  }  // namespace engine
}  // namespace bitmap32
