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

      /**
       * Whether the bitmap had few containers when the index was built: their entries then stay in the cache, and
       * only such an index makes mirrors.
       */
      bool narrow() const { return this->fewContainers; }

      static constexpr int32_t narrowContainers = 4096;

      /** Builds the index over bitmap; false (and not built) when memory ran out. */
      bool build(const roaring_bitmap_t & bitmap);

      /**
       * Builds the index again over bitmap, whose containers changed to hold exactly what the mirrors hold for
       * their keys (the owner merged its pending changes), keeping the mirrors; false (and not built) when memory
       * ran out.
       */
      bool rebuild(const roaring_bitmap_t & bitmap);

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
       * another kind, added or removed it); the index is dropped when the key lies past its end, after its mirrors
       * were flushed into bitmap.
       */
      void refresh(roaring_bitmap_t & bitmap, uint32_t value);

      void clear() {
        this->entries.reset();
        this->containers.reset();
        this->count = 0;
        this->writable = false;
        this->fewContainers = false;
        if (this->mirrorWords) {
          this->mirrorWords.reset();
          this->mirrorState.reset();
          this->mirrorOrigins.reset();
        }
        this->mirrors = 0;
        this->changedMirrors = 0;
      }

      /**
       * Mirrors: for a key whose container a search would have to walk (a long array, runs, a shared container),
       * a bitset of the key's values in the set the owner's readers see; has reads its bit, and single changes test
       * and flip one bit. A mirror over an array or a bitset the index may change is owned: the changes stay in it
       * alone, and flush() makes the container what the mirror holds (the kind single changes would have given it).
       * Over other containers the owner holds the changes pending beside the mirror, as for any key. A key
       * qualifies only while the owner holds none of its values pending (so that the container alone is the key's
       * set when the mirror is made): the owner tells the index of every value of a key it takes pending
       * (notePending), and of every value it took before the index was built.
       */
      struct Mirror {
        uint64_t * words;
        uint32_t key;
        bool owned;
        bool changed;  // owned, and the container does not hold what it holds
      };

      /** The mirror of value's key, made now when the key qualifies; null when it has none. */
      Mirror * mirrorOf(uint32_t value) {
        const uint32_t key = value >> 16;
        if (key >= this->count) {
          return nullptr;
        }
        Entry & entry = this->entries[key];
        if (entry.kind == mirrorKind) {
          return &this->mirrorState[entry.cardinality];
        }
        // A bitset the index may change is changed in place at the cost of a mirror's bit; short arrays likewise.
        const bool searched = (entry.kind == arrayKind && entry.cardinality >= mirrorMinimum) || entry.kind == runKind;
        const bool qualifies = searched || (entry.kind == bitsetKind && !this->writable);
        return !qualifies || entry.pending || !this->fewContainers || this->mirrors >= maxMirrors ? nullptr
                                                                                                 : this->mirrorNew(key);
      }

      /** Adds (or removes) value in its key's owned mirror; answers whether the set changed. */
      bool changeOwned(Mirror & mirror, uint32_t value, bool add) {
        uint64_t & word = mirror.words[(value & 0xFFFFU) >> 6];
        const uint64_t bit = uint64_t{1} << (value & 63);
        if (((word & bit) != 0) == add) {
          return false;
        }
        word ^= bit;
        if (!mirror.changed) {
          mirror.changed = true;
          ++this->changedMirrors;
        }
        return true;
      }

      /** Whether an owned mirror holds what its container does not. */
      bool hasChanges() const { return this->changedMirrors != 0; }

      /**
       * Makes the container of each changed owned mirror's key in bitmap (the bitmap the index was built over, or
       * a copy of it) hold what the mirror holds; the index then describes bitmap's containers no longer, and its
       * owner rebuilds or drops it. Answers the containers changed.
       */
      uint32_t flush(roaring_bitmap_t & bitmap);

      /** Whether the container itself (not the mirror) of value's key holds value; the key has a mirror. */
      bool containerHolds(uint32_t value) const;

      /** The owner takes value pending, or held it when the index was built: its key no longer qualifies. */
      void notePending(uint32_t value) {
        const uint32_t key = value >> 16;
        if (key < this->count) {
          this->entries[key].pending = 1;
        }
      }

      /** Per key: the container's values (bitset words, sorted array, runs) and their count, read without the
       * container itself, so that a lookup waits for two reads of memory, not three. */
      struct Entry {
        const void * data;
        int32_t cardinality;  // values of a bitset or an array, runs of a run container; a mirror's number
        uint16_t kind;        // none, bitset, array, run or mirror
        uint16_t pending;     // 1 once the owner held a value of the key pending while the key had no mirror
      };

      // The kinds; both that a lookup reads as a bitset are odd.
      static constexpr uint16_t noKind = 0;
      static constexpr uint16_t bitsetKind = 1;
      static constexpr uint16_t arrayKind = 2;
      static constexpr uint16_t mirrorKind = 3;
      static constexpr uint16_t runKind = 4;

     private:
      // At most this many mirrors (8 KB each) per index; arrays shorter than mirrorMinimum are searched and changed
      // in place at about the cost of a bit test.
      static constexpr uint32_t maxMirrors = 128;
      static constexpr int32_t mirrorMinimum = 128;

      /** Whether an array or run entry (any entry but a bitset's or a mirror's) holds low. */
      static bool searchEntry(const Entry & entry, uint16_t low);

      /** Fills entry for the container at index of ra; answers the container. */
      static void * describe(const roaring_array_t & ra, int32_t index, Entry & entry);

      /** Makes key (one that qualifies) a mirror; null when memory ran out. */
      Mirror * mirrorNew(uint32_t key);

      /** Whether a mirror over a container of entry's may own the key's values. */
      bool ownable(const Entry & entry) const;

      ScratchBuffer<Entry> entries;
      ScratchBuffer<void *> containers;  // per key, the container itself, for the changes in place
      ScratchBuffer<uint64_t> mirrorWords;  // maxMirrors bitsets, made with the first mirror
      ScratchBuffer<Mirror> mirrorState;
      ScratchBuffer<Entry> mirrorOrigins;  // per mirror, the entry of its key's container
      uint32_t count = 0;
      uint32_t mirrors = 0;
      uint32_t changedMirrors = 0;
      bool writable = false;  // false when a container is shared with another bitmap
      bool fewContainers = false;
    };

    // Inline: has on a bitset (or a mirror) is one read of the entry and one of the word, behind one call.
    inline bool ContainerIndex::contains(uint32_t value) const {
      const uint32_t key = value >> 16;
      if (key >= this->count) {
        return false;
      }
      const Entry & entry = this->entries[key];
      const uint16_t low = static_cast<uint16_t>(value);
      if ((entry.kind & 1) != 0) {
        return ((static_cast<const uint64_t *>(entry.data)[low >> 6] >> (low & 63)) & 1) != 0;
      }
      return searchEntry(entry, low);
    }

  }  // namespace engine
}  // namespace bitmap32

#endif
