// The container index's mirrors (lookup.h): bitsets of a key's values for keys whose container a search would walk,
// and the flush that brings an owned mirror's container to what the mirror holds.
#include "lookup.h"

#include "../container_format.h"
#include "../portable_validation.h"
#include "internals.h"

#include <cstring>

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    namespace {

      constexpr size_t mirrorWordCount = format::bitsetWords;

      /** Sets the bits [start, end] of words. */
      void setBits(uint64_t * words, uint32_t start, uint32_t end) {
        const uint32_t first = start >> 6;
        const uint32_t last = end >> 6;
        const uint64_t head = ~uint64_t{0} << (start & 63);
        const uint64_t tail = ~uint64_t{0} >> (63 - (end & 63));
        if (first == last) {
          words[first] |= head & tail;
          return;
        }
        words[first] |= head;
        for (uint32_t i = first + 1; i < last; ++i) {
          words[i] = ~uint64_t{0};
        }
        words[last] |= tail;
      }

      /** Writes the values of words to out, ascending. */
      void extractValues(const uint64_t * words, uint16_t * out) {
        for (uint32_t w = 0; w < mirrorWordCount; ++w) {
          uint64_t word = words[w];
          const uint16_t base = static_cast<uint16_t>(w << 6);
          while (word != 0) {
            *out++ = static_cast<uint16_t>(base | static_cast<uint16_t>(__builtin_ctzll(word)));
            word &= word - 1;
          }
        }
      }

      /** Puts container in the place of the one at index of ra, which it frees. */
      void replaceAt(roaring_array_t & ra, int32_t index, container_t * container, uint8_t type) {
        container_free(ra.containers[index], ra.typecodes[index]);
        ra.containers[index] = container;
        ra.typecodes[index] = type;
      }

      /**
       * Makes the container at index of ra (an array or a bitset that follows the kind rule) hold the values of
       * words, of which there are count (at least one), in the kind single changes would have left it: a bitset
       * above 4096 values, an array otherwise. False, with nothing changed, when memory ran out.
       */
      bool assign(roaring_array_t & ra, int32_t index, const uint64_t * words, uint32_t count) {
        container_t * old = ra.containers[index];
        const uint8_t type = ra.typecodes[index];
        if (count > format::arrayMaxCardinality) {
          bitset_container_t * bitset =
            type == bitsetType ? static_cast<bitset_container_t *>(old) : bitset_container_create();
          if (bitset == nullptr) {
            return false;
          }
          std::memcpy(bitsetWords(bitset), words, mirrorWordCount * sizeof(uint64_t));
          bitset->cardinality = static_cast<int32_t>(count);
          if (bitset != old) {
            replaceAt(ra, index, bitset, bitsetType);
          }
          return true;
        }
        auto * array = type == arrayType && static_cast<array_container_t *>(old)->capacity >= static_cast<int32_t>(count)
                         ? static_cast<array_container_t *>(old)
                         : array_container_create_given_capacity(static_cast<int32_t>(count));
        if (array == nullptr) {
          return false;
        }
        extractValues(words, array->array);
        array->cardinality = static_cast<int32_t>(count);
        if (array != old) {
          replaceAt(ra, index, array, arrayType);
        }
        return true;
      }

      /** Removes the container at index of ra, which emptied. */
      void removeAt(roaring_array_t & ra, int32_t index) {
        container_free(ra.containers[index], ra.typecodes[index]);
        const size_t after = static_cast<size_t>(ra.size - index - 1);
        std::memmove(ra.keys + index, ra.keys + index + 1, after * sizeof(ra.keys[0]));
        std::memmove(ra.containers + index, ra.containers + index + 1, after * sizeof(ra.containers[0]));
        std::memmove(ra.typecodes + index, ra.typecodes + index + 1, after * sizeof(ra.typecodes[0]));
        --ra.size;
      }

      /** The key's values made those of words through the library's single changes: when nothing else can. */
      void assignBySingleChanges(roaring_bitmap_t & bitmap, uint32_t key, const uint64_t * words) {
        for (uint32_t low = 0; low < 65536; ++low) {
          const uint32_t value = key << 16 | low;
          if (((words[low >> 6] >> (low & 63)) & 1) != 0) {
            roaring_bitmap_add(&bitmap, value);
          } else {
            roaring_bitmap_remove(&bitmap, value);
          }
        }
      }

    }  // namespace

    bool ContainerIndex::ownable(const Entry & entry) const {
      return this->writable && ((entry.kind == arrayKind && entry.cardinality <= static_cast<int32_t>(format::arrayMaxCardinality)) ||
                                 (entry.kind == bitsetKind && entry.cardinality > static_cast<int32_t>(format::arrayMaxCardinality)));
    }

    bool ContainerIndex::containerHolds(uint32_t value) const {
      const Entry & entry = this->entries[value >> 16];
      const Entry & origin = entry.kind == mirrorKind ? this->mirrorOrigins[entry.cardinality] : entry;
      const uint16_t low = static_cast<uint16_t>(value);
      if ((origin.kind & 1) != 0) {
        return ((static_cast<const uint64_t *>(origin.data)[low >> 6] >> (low & 63)) & 1) != 0;
      }
      return searchEntry(origin, low);
    }

    ContainerIndex::Mirror * ContainerIndex::mirrorNew(uint32_t key) {
      if (!this->mirrorWords) {
        this->mirrorWords = allocateScratch<uint64_t>(maxMirrors * mirrorWordCount);
        this->mirrorState = allocateScratch<Mirror>(maxMirrors);
        this->mirrorOrigins = allocateScratch<Entry>(maxMirrors);
        if (!this->mirrorWords || !this->mirrorState || !this->mirrorOrigins) {
          this->mirrorWords.reset();
          this->mirrorState.reset();
          this->mirrorOrigins.reset();
          return nullptr;
        }
      }
      Entry & entry = this->entries[key];
      uint64_t * words = this->mirrorWords.get() + this->mirrors * mirrorWordCount;
      if (entry.kind == bitsetKind) {
        std::memcpy(words, entry.data, mirrorWordCount * sizeof(uint64_t));
      } else {
        std::memset(words, 0, mirrorWordCount * sizeof(uint64_t));
        if (entry.kind == arrayKind) {
          const auto * values = static_cast<const uint16_t *>(entry.data);
          for (int32_t i = 0; i < entry.cardinality; ++i) {
            words[values[i] >> 6] |= uint64_t{1} << (values[i] & 63);
          }
        } else {
          const auto * runs = static_cast<const rle16_t *>(entry.data);
          for (int32_t i = 0; i < entry.cardinality; ++i) {
            setBits(words, runs[i].value, static_cast<uint32_t>(runs[i].value) + runs[i].length);
          }
        }
      }
      Mirror & mirror = this->mirrorState[this->mirrors];
      mirror = Mirror{words, key, this->ownable(entry), false};
      this->mirrorOrigins[this->mirrors] = entry;
      entry = Entry{words, static_cast<int32_t>(this->mirrors), mirrorKind, 0};
      ++this->mirrors;
      return &mirror;
    }

    uint32_t ContainerIndex::flush(roaring_bitmap_t & bitmap) {
      if (this->changedMirrors == 0) {
        return 0;
      }
      roaring_array_t & ra = bitmap.high_low_container;
      uint32_t flushed = 0;
      for (uint32_t m = 0; m < this->mirrors; ++m) {
        Mirror & mirror = this->mirrorState[m];
        if (!mirror.changed) {
          continue;
        }
        mirror.changed = false;
        ++flushed;
        const uint16_t key = static_cast<uint16_t>(mirror.key);
        const uint16_t * found = ra.size == 0 ? nullptr : lastAtMost(ra.keys, ra.size, key);
        const int32_t index = found != nullptr && *found == key ? static_cast<int32_t>(found - ra.keys) : -1;
        // An owned mirror's key has an array or a bitset of its own; anything else takes the library's calls.
        const bool direct = index >= 0 && (ra.typecodes[index] == arrayType || ra.typecodes[index] == bitsetType);
        const uint32_t values = bitsetValueCount(reinterpret_cast<const unsigned char *>(mirror.words));
        if (direct && values == 0) {
          removeAt(ra, index);
        } else if (!direct || !assign(ra, index, mirror.words, values)) {
          assignBySingleChanges(bitmap, key, mirror.words);
        }
      }
      this->changedMirrors = 0;
      return flushed;
    }

  }  // namespace engine
}  // namespace bitmap32
