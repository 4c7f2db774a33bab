#include "bulk_values.h"

#include "bitmap.h"
#include "internals.h"
#include "scratch_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../container_format.h"
#include "../portable_validation.h"

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    namespace {
      constexpr size_t keyCount = 65536;
      constexpr uint32_t bitsetSlot = 0x80000000U;

      // Below this many values the library's own inserts cost less than the counting pass over every key.
      constexpr size_t bucketingThreshold = 2048;
      // A bucket this large is sorted through a bitset of the container's 65536 values instead of by comparison.
      constexpr uint32_t markSortThreshold = 160;

      bool hasRunContainers(const roaring_bitmap_t & bitmap) {
        const roaring_array_t & ra = bitmap.high_low_container;
        for (int32_t i = 0; i < ra.size; ++i) {
          if (ra.typecodes[i] == runType || ra.typecodes[i] == sharedType) {
            return true;
          }
        }
        return false;
      }

      /** Sorts and deduplicates a small bucket in place; returns how many distinct values remain. */
      uint32_t sortSmall(uint16_t * values, uint32_t count) {
        if (count <= 24) {
          for (uint32_t i = 1; i < count; ++i) {
            const uint16_t v = values[i];
            uint32_t j = i;
            while (j > 0 && values[j - 1] > v) {
              values[j] = values[j - 1];
              --j;
            }
            values[j] = v;
          }
        } else {
          std::sort(values, values + count);
        }
        return static_cast<uint32_t>(std::unique(values, values + count) - values);
      }

      /**
       * Writes the distinct values of a bucket, ascending, into out, through marks (which must be all zero, and is
       * left all zero). Returns their count.
       */
      uint32_t sortByMarks(const uint16_t * values, uint32_t count, uint64_t * marks, uint16_t * out) {
        for (uint32_t i = 0; i < count; ++i) {
          marks[values[i] >> 6] |= uint64_t{1} << (values[i] & 63);
        }
        uint32_t written = 0;
        for (uint32_t w = 0; w < format::bitsetWords; ++w) {
          uint64_t word = marks[w];
          if (word == 0) {
            continue;
          }
          marks[w] = 0;
          const uint16_t base = static_cast<uint16_t>(w << 6);
          while (word != 0) {
            out[written++] = static_cast<uint16_t>(base | static_cast<uint16_t>(__builtin_ctzll(word)));
            word &= word - 1;
          }
        }
        return written;
      }

      /** The array container for an unsorted bucket, or null when memory ran out. */
      array_container_t * arrayFromBucket(uint16_t * values, uint32_t count, uint64_t * marks) {
        array_container_t * array;
        if (count < markSortThreshold) {
          const uint32_t distinct = sortSmall(values, count);
          array = array_container_create_given_capacity(static_cast<int32_t>(distinct));
          if (array != nullptr) {
            std::memcpy(array->array, values, distinct * sizeof(uint16_t));
            array->cardinality = static_cast<int32_t>(distinct);
          }
        } else {
          // At most count values come out; the capacity is what the library's add would have grown to or less.
          array = array_container_create_given_capacity(static_cast<int32_t>(count));
          if (array != nullptr) {
            array->cardinality = static_cast<int32_t>(sortByMarks(values, count, marks, array->array));
          }
        }
        return array;
      }

      /** Turns a filled bitset of at most 4096 values into the array container the kind rules require. */
      array_container_t * arrayFromBitset(const bitset_container_t * bitset) {
        array_container_t * array = array_container_create_given_capacity(bitset->cardinality);
        if (array == nullptr) {
          return nullptr;
        }
        uint32_t written = 0;
        for (uint32_t w = 0; w < format::bitsetWords; ++w) {
          uint64_t word = bitsetWords(bitset)[w];
          const uint16_t base = static_cast<uint16_t>(w << 6);
          while (word != 0) {
            array->array[written++] = static_cast<uint16_t>(base | static_cast<uint16_t>(__builtin_ctzll(word)));
            word &= word - 1;
          }
        }
        array->cardinality = static_cast<int32_t>(written);
        return array;
      }

      /** Frees bitset containers not (yet) handed to a bitmap. */
      struct PendingBitsets {
        ScratchBuffer<bitset_container_t *> items;
        uint32_t count = 0;
        ~PendingBitsets() {
          for (uint32_t i = 0; i < this->count; ++i) {
            if (this->items[i] != nullptr) {
              bitset_container_free(this->items[i]);
            }
          }
        }
      };

      bool build(roaring_array_t & ra, const uint32_t * values, size_t count) {
        // The keys the values span: the counting array and the passes over it cover them only, so that values in
        // a few containers do not pay for a zeroed array and walks of all 65536 keys.
        uint32_t lowestKey = keyCount - 1;
        uint32_t highestKey = 0;
        for (size_t i = 0; i < count; ++i) {
          const uint32_t key = values[i] >> 16;
          lowestKey = key < lowestKey ? key : lowestKey;
          highestKey = key > highestKey ? key : highestKey;
        }
        const size_t keySpan = highestKey - lowestKey + 1;

        // Pass 1: how many values each container key receives (slot k belongs to key lowestKey + k).
        ScratchBuffer<uint32_t> slots = allocateScratch<uint32_t>(keySpan, true);
        if (!slots) {
          return false;
        }
        for (size_t i = 0; i < count; ++i) {
          ++slots[(values[i] >> 16) - lowestKey];
        }

        // Each key gets either a bitset of its own (more than 4096 values, repeats counted; a bitset that turns
        // out to hold 4096 or fewer is made an array below) or a range of the scratch buffer of low halves.
        uint32_t keys = 0;
        uint32_t bitsetKeys = 0;
        uint32_t arrayValues = 0;
        for (size_t k = 0; k < keySpan; ++k) {
          const uint32_t n = slots[k];
          if (n == 0) {
            continue;
          }
          ++keys;
          if (n > format::arrayMaxCardinality) {
            ++bitsetKeys;
          } else {
            arrayValues += n;
          }
        }
        PendingBitsets bitsets;
        bitsets.items = allocateScratch<bitset_container_t *>(bitsetKeys == 0 ? 1 : bitsetKeys, true);
        ScratchBuffer<uint16_t> lows = allocateScratch<uint16_t>(arrayValues == 0 ? 1 : arrayValues);
        ScratchBuffer<uint64_t> marks = allocateScratch<uint64_t>(format::bitsetWords, true);
        if (!bitsets.items || !lows || !marks) {
          return false;
        }
        uint32_t offset = 0;
        for (size_t k = 0; k < keySpan; ++k) {
          const uint32_t n = slots[k];
          if (n > format::arrayMaxCardinality) {
            bitset_container_t * bitset = bitset_container_create();
            if (bitset == nullptr) {
              return false;
            }
            bitsets.items[bitsets.count] = bitset;
            slots[k] = bitsetSlot | bitsets.count++;
          } else {
            // A key without values gets the offset too, so that in pass 3 its range is empty.
            slots[k] = offset;
            offset += n;
          }
        }

        // Pass 2: each value into its bitset or its key's range.
        for (size_t i = 0; i < count; ++i) {
          const uint32_t v = values[i];
          const uint32_t k = (v >> 16) - lowestKey;
          const uint32_t slot = slots[k];
          const uint16_t low = static_cast<uint16_t>(v);
          if ((slot & bitsetSlot) != 0) {
            bitsetWords(bitsets.items[slot & ~bitsetSlot])[low >> 6] |= uint64_t{1} << (low & 63);
          } else {
            lows[slot] = low;
            slots[k] = slot + 1;
          }
        }

        // Pass 3: the containers in key order.
        if (!ra_init_with_capacity(&ra, keys)) {
          return false;
        }
        uint32_t start = 0;
        uint32_t nextBitset = 0;
        for (size_t k = 0; k < keySpan; ++k) {
          const uint32_t slot = slots[k];
          const uint16_t key = static_cast<uint16_t>(lowestKey + k);
          if ((slot & bitsetSlot) != 0) {
            bitset_container_t * bitset = bitsets.items[nextBitset];
            bitset->cardinality =
              static_cast<int32_t>(bitsetValueCount(reinterpret_cast<const unsigned char *>(bitsetWords(bitset))));
            if (bitset->cardinality > static_cast<int32_t>(format::arrayMaxCardinality)) {
              ra_append(&ra, key, bitset, bitsetType);
            } else {
              array_container_t * array = arrayFromBitset(bitset);
              if (array == nullptr) {
                return false;
              }
              ra_append(&ra, key, array, arrayType);
              bitset_container_free(bitset);
            }
            bitsets.items[nextBitset++] = nullptr;
            continue;
          }
          if (slot == start) {
            continue;  // no values for this key
          }
          array_container_t * array = arrayFromBucket(lows.get() + start, slot - start, marks.get());
          if (array == nullptr) {
            return false;
          }
          ra_append(&ra, key, array, arrayType);
          start = slot;
        }
        return true;
      }

    }  // namespace

    bool isAscending(const uint32_t * values, size_t count) {
      // Blocks of a fixed length compile to vector compares; a descent ends the scan at the end of its block.
      constexpr size_t block = 256;
      size_t i = 1;
      while (i < count) {
        const size_t end = count - i < block ? count : i + block;
        bool descends = false;
        for (size_t j = i; j < end; ++j) {
          descends |= values[j] < values[j - 1];
        }
        if (descends) {
          return false;
        }
        i = end;
      }
      return true;
    }

    bool buildFromValues(roaring_bitmap_t & bitmap, const uint32_t * values, size_t count) {
      // Offsets into the scratch buffer are 32-bit, with the top bit marking a bitset.
      if (count >= bitsetSlot) {
        return false;
      }
      Bitmap::releaseStorage(bitmap);
      if (count == 0) {
        return true;
      }
      if (!build(bitmap.high_low_container, values, count)) {
        Bitmap::releaseStorage(bitmap);
        return false;
      }
      return true;
    }

    namespace {

      /**
       * Ascending values that fill their containers densely (at least this many per key they span on average) are
       * built in bulk too when the bitmap is empty: the library's inserts grow each array container value by value
       * and then turn it into a bitset, which costs more than counting them into place. Sparse ascending values
       * stay with the inserts, which append a container at the end for each, and so do ascending values added to
       * a bitmap that has containers (the union would make a full container a run, where inserts make a bitset).
       */
      constexpr size_t denseValuesPerKey = 1024;

      bool denseAscending(const uint32_t * values, size_t count) {
        const size_t keySpan = (values[count - 1] >> 16) - (values[0] >> 16) + 1;
        return count / keySpan >= denseValuesPerKey;
      }

    }  // namespace

    void addValues(roaring_bitmap_t & bitmap, const uint32_t * values, size_t count) {
      if (count == 0) {
        return;
      }
      const bool empty = bitmap.high_low_container.size == 0;
      if (count >= bucketingThreshold && (!isAscending(values, count) || (empty && denseAscending(values, count)))) {
        if (empty) {
          if (buildFromValues(bitmap, values, count)) {
            return;
          }
        } else if (!hasRunContainers(bitmap)) {
          // A union of containers ends in the kinds the single inserts would have made; with runs it may not.
          Bitmap added;
          if (buildFromValues(*added, values, count)) {
            if (!unionMoving(bitmap, *added)) {
              roaring_bitmap_or_inplace(&bitmap, added.get());
            }
            return;
          }
        }
      }
      roaring_bitmap_add_many(&bitmap, count, values);
    }

    void removeValues(roaring_bitmap_t & bitmap, const uint32_t * values, size_t count) {
      if (count == 0 || bitmap.high_low_container.size == 0) {
        return;
      }
      if (count >= bucketingThreshold && !hasRunContainers(bitmap) && !isAscending(values, count)) {
        Bitmap removed;
        if (buildFromValues(*removed, values, count)) {
          roaring_bitmap_andnot_inplace(&bitmap, removed.get());
          return;
        }
      }
      roaring_bitmap_remove_many(&bitmap, count, values);
    }

  }  // namespace engine
}  // namespace bitmap32
