#include "lookup.h"

#include "internals.h"

#include <cstring>
#include <utility>

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    namespace {

      /** Whether the container of the given kind (not shared) holds low. */
      inline bool containerContains(const container_t * container, uint8_t type, uint16_t low) {
        if (type == bitsetType) {
          const uint64_t * words = bitsetWords(static_cast<const bitset_container_t *>(container));
          return ((words[low >> 6] >> (low & 63)) & 1) != 0;
        }
        if (type == arrayType) {
          const auto * array = static_cast<const array_container_t *>(container);
          return array->cardinality > 0 && *lastAtMost(array->array, array->cardinality, low) == low;
        }
        const auto * runs = static_cast<const run_container_t *>(container);
        if (runs->n_runs <= 0) {
          return false;
        }
        // The runs' starts are ascending, and the pairs are laid out start, length: search the starts in place.
        const rle16_t * run = runs->runs;
        int32_t count = runs->n_runs;
        while (count > 1) {
          const int32_t half = count >> 1;
          run = run[half].value <= low ? run + half : run;
          count -= half;
        }
        return run->value <= low && low - run->value <= run->length;
      }

      // The kinds as the index's two tag bits.
      constexpr uintptr_t tagMask = 3;
      constexpr uintptr_t bitsetTag = 1;
      constexpr uintptr_t arrayTag = 2;
      constexpr uintptr_t runTag = 3;

      constexpr uint32_t maxArrayValues = 4096;  // the library's DEFAULT_MAX_SIZE

    }  // namespace

    bool contains(const roaring_bitmap_t & bitmap, uint32_t value) {
      const roaring_array_t & ra = bitmap.high_low_container;
      if (ra.size == 0) {
        return false;
      }
      const uint16_t key = static_cast<uint16_t>(value >> 16);
      const uint16_t * found = lastAtMost(ra.keys, ra.size, key);
      if (*found != key) {
        return false;
      }
      const int32_t index = static_cast<int32_t>(found - ra.keys);
      uint8_t type = ra.typecodes[index];
      const container_t * container = container_unwrap_shared(ra.containers[index], &type);
      return containerContains(container, type, static_cast<uint16_t>(value));
    }

    bool ContainerIndex::build(const roaring_bitmap_t & bitmap) {
      this->clear();
      const roaring_array_t & ra = bitmap.high_low_container;
      const uint32_t count = ra.size == 0 ? 1 : static_cast<uint32_t>(ra.keys[ra.size - 1]) + 1;
      ScratchBuffer<uintptr_t> entries = allocateScratch<uintptr_t>(count, true);
      if (!entries) {
        return false;
      }
      bool writable = true;
      for (int32_t i = 0; i < ra.size; ++i) {
        writable = writable && ra.typecodes[i] != sharedType;
        uint8_t type = ra.typecodes[i];
        const container_t * container = container_unwrap_shared(ra.containers[i], &type);
        const auto address = reinterpret_cast<uintptr_t>(container);
        if ((address & tagMask) != 0) {
          return false;  // the tag bits need the allocator's alignment
        }
        const uintptr_t tag = type == bitsetType ? bitsetTag : type == arrayType ? arrayTag : runTag;
        entries[ra.keys[i]] = address | tag;
      }
      this->entries = std::move(entries);
      this->count = count;
      this->writable = writable;
      return true;
    }

    bool ContainerIndex::contains(uint32_t value) const {
      const uint32_t key = value >> 16;
      if (key >= this->count) {
        return false;
      }
      const uintptr_t entry = this->entries[key];
      if (entry == 0) {
        return false;
      }
      const uintptr_t tag = entry & tagMask;
      const uint8_t type = tag == bitsetTag ? bitsetType : tag == arrayTag ? arrayType : runType;
      return containerContains(reinterpret_cast<const container_t *>(entry & ~tagMask), type,
        static_cast<uint16_t>(value));
    }

    bool ContainerIndex::changeInPlace(uint32_t value, bool add, bool & changed) {
      changed = false;
      const uint32_t key = value >> 16;
      if (!this->writable || key >= this->count || this->entries[key] == 0) {
        return false;
      }
      const uintptr_t entry = this->entries[key];
      const uint16_t low = static_cast<uint16_t>(value);
      if ((entry & tagMask) == bitsetTag) {
        auto * bitset = reinterpret_cast<bitset_container_t *>(entry & ~tagMask);
        uint64_t & word = bitsetWords(bitset)[low >> 6];
        const uint64_t bit = uint64_t{1} << (low & 63);
        if (((word & bit) != 0) == add) {
          return true;
        }
        // The library makes a bitset of 4096 values an array.
        if (!add && bitset->cardinality <= static_cast<int32_t>(maxArrayValues) + 1) {
          return false;
        }
        word ^= bit;
        bitset->cardinality += add ? 1 : -1;
        changed = true;
        return true;
      }
      if ((entry & tagMask) != arrayTag) {
        return false;
      }
      auto * array = reinterpret_cast<array_container_t *>(entry & ~tagMask);
      const int32_t cardinality = array->cardinality;
      if (cardinality <= 0) {
        return false;
      }
      // The first position holding a value of at least low.
      int32_t at = static_cast<int32_t>(lastAtMost(array->array, cardinality, low) - array->array);
      at += array->array[at] < low ? 1 : 0;
      const bool present = at < cardinality && array->array[at] == low;
      if (present == add) {
        return true;
      }
      if (add) {
        // A full array is grown, and one of 4096 values becomes a bitset, by the library.
        if (cardinality >= array->capacity || cardinality >= static_cast<int32_t>(maxArrayValues)) {
          return false;
        }
        std::memmove(array->array + at + 1, array->array + at, static_cast<size_t>(cardinality - at) * sizeof(uint16_t));
        array->array[at] = low;
        array->cardinality = cardinality + 1;
      } else {
        // An emptied container leaves the bitmap, by the library.
        if (cardinality == 1) {
          return false;
        }
        std::memmove(array->array + at, array->array + at + 1, static_cast<size_t>(cardinality - at - 1) * sizeof(uint16_t));
        array->cardinality = cardinality - 1;
      }
      changed = true;
      return true;
    }

  }  // namespace engine
}  // namespace bitmap32
