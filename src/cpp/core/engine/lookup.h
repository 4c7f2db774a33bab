#ifndef BITMAP32_CORE_ENGINE_LOOKUP_H
#define BITMAP32_CORE_ENGINE_LOOKUP_H

// One value's membership, for has. roaring_bitmap_contains makes two calls into the library and searches with
// branches, which on random probes mispredict at nearly every step of both searches; these searches pick the half
// with a conditional move instead.

#include <roaring/roaring.h>

#include <cstdint>

#include "scratch_buffer.h"

namespace bitmap32 {
  namespace engine {

    /** The last element of the sorted values[0, count) that is at most target (values[0] when none is); count > 0. */
    template <typename T>
    inline const T * lastAtMost(const T * values, int32_t count, T target) {
      const T * base = values;
      while (count > 1) {
        const int32_t half = count >> 1;
        base = base[half] <= target ? base + half : base;
        count -= half;
      }
      return base;
    }

    /** roaring_bitmap_contains, with the searches above. */
    bool contains(const roaring_bitmap_t & bitmap, uint32_t value);

    /**
     * A direct index from the high 16 bits of a value to its container, so that a lookup on a bitmap of many
     * containers is one read instead of a search of up to 65536 keys (sixteen dependent cache misses on sparse
     * data). It holds the containers' addresses: it describes the bitmap it was built over only until that bitmap's
     * containers change, and its owner drops it then.
     */
    class ContainerIndex {
     public:
      bool built() const { return this->entries != nullptr; }

      /** Builds the index over bitmap; false (and not built) when memory ran out. */
      bool build(const roaring_bitmap_t & bitmap);

      /** contains(bitmap, value) for the bitmap the index was built over, unchanged since. */
      bool contains(uint32_t value) const;

      /**
       * Adds (or removes) value in its container in place, exactly as the library's single add (remove) would,
       * where that leaves the container's kind and address as they are and the index with them: a bitset that
       * stays above 4096 values, an array with room that stays below 4097 values and does not empty. changed
       * tells whether the set changed. False, with nothing changed, where the library's call is needed; present
       * then tells whether the containers hold value.
       */
      bool changeInPlace(uint32_t value, bool add, bool & changed, bool & present);

      /**
       * Reads again the container of value's key, after the library changed that one container (grew it, made it
       * another kind, added or removed it); the index is dropped when the key lies past its end.
       */
      void refresh(const roaring_bitmap_t & bitmap, uint32_t value);

      void clear() {
        this->entries.reset();
        this->containers.reset();
        this->count = 0;
        this->writable = false;
      }

      /** Per key: the container's values (bitset words, sorted array, runs) and their count, read without the
       * container itself, so that a lookup waits for two reads of memory, not three. */
      struct Entry {
        const void * data;
        int32_t cardinality;  // values of a bitset or an array, runs of a run container
        uint32_t kind;        // none, bitset, array or run
      };

     private:
      /** Fills entry for the container at index of ra; answers the container. */
      static void * describe(const roaring_array_t & ra, int32_t index, Entry & entry);

      ScratchBuffer<Entry> entries;
      ScratchBuffer<void *> containers;  // per key, the container itself, for the changes in place
      uint32_t count = 0;
      bool writable = false;  // false when a container is shared with another bitmap
    };

  }  // namespace engine
}  // namespace bitmap32

#endif
