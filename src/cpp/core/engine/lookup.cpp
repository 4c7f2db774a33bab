/*
 * Answers whether a bitmap holds a value, either by searching the sorted keys and then the one
 * container found, or through a ContainerIndex that turns the key into an array position. The
 * index copies addresses and counts out of the containers, so a change either goes through
 * changeInPlace, which updates container and entry together, or must be followed by refresh,
 * rebuild or clear. Where changeInPlace answers false, nothing was changed and the caller has to
 * make the change another way.
 */
#include "lookup.h"

#include "../container_format.h"
#include "internals.h"

#include <cstring>
#include <utility>

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    namespace {

      /** Whether the sorted values[0, count) hold low. */
      inline bool arrayContains(const uint16_t * values, int32_t count, uint16_t low) {
        // An empty array must be ruled out first because lastAtMost reads an element regardless.
        // The equality test is still needed: in {5, 9} a search for 3 yields 5, the first element,
        // though it is larger.
        return count > 0 && *lastAtMost(values, count, low) == low;
      }

      /** Whether the runs[0, count) cover low. */
      inline bool runsContain(const rle16_t * run, int32_t count, uint16_t low) {
        if (count <= 0) {
          return false;
        }
        // The runs' starts are ascending, and the pairs are laid out start, length: search the starts in place.
        while (count > 1) {
          // Both outcomes leave count - half runs, so the number of steps depends on count alone:
          // 5 runs shrink to 3, 2 and 1. The run that could cover low stays inside the window.
          const int32_t half = count >> 1;
          run = run[half].value <= low ? run + half : run;
          count -= half;
        }
        // The first run may start above low, hence the first test. The length excludes the start:
        // a run (10, 3) covers 10 to 13, so 13 passes with 3 <= 3 and 14 fails.
        return run->value <= low && low - run->value <= run->length;
      }

      inline bool bitsetContains(const uint64_t * words, uint16_t low) {
        // The upper ten bits pick the word and the lower six the bit: low 200 is bit 8 of word 3.
        return ((words[low >> 6] >> (low & 63)) & 1) != 0;
      }

      using Entry = ContainerIndex::Entry;

      /** Whether the values entry describes hold low; a mirror reads as the bitset it is. */
      inline bool entryContains(const Entry & entry, uint16_t low) {
        if ((entry.kind & 1) != 0) {
          return bitsetContains(static_cast<const uint64_t *>(entry.data), low);
        }
        if (entry.kind == ContainerIndex::arrayKind) {
          return arrayContains(static_cast<const uint16_t *>(entry.data), entry.cardinality, low);
        }
        // An entry of noKind answers false here, before its data, which may be null, is read.
        return entry.kind == ContainerIndex::runKind && runsContain(static_cast<const rle16_t *>(entry.data), entry.cardinality, low);
      }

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
      // Keys, containers and typecodes run in parallel, so the key's position serves for all
      // three.
      const int32_t index = static_cast<int32_t>(found - ra.keys);
      uint8_t type = ra.typecodes[index];
      // A shared container's typecode says only that it is shared; the call replaces type with
      // that of the container inside, which the tests below rely on.
      const container_t * container = container_unwrap_shared(ra.containers[index], &type);
      const uint16_t low = static_cast<uint16_t>(value);
      if (type == bitsetType) {
        return bitsetContains(bitsetWords(static_cast<const bitset_container_t *>(container)), low);
      }
      if (type == arrayType) {
        const auto * array = static_cast<const array_container_t *>(container);
        return arrayContains(array->array, array->cardinality, low);
      }
      const auto * runs = static_cast<const run_container_t *>(container);
      return runsContain(runs->runs, runs->n_runs, low);
    }

    void * ContainerIndex::describe(const roaring_array_t & ra, int32_t index, Entry & entry) {
      uint8_t type = ra.typecodes[index];
      // Constness is dropped because changeInPlace writes through the returned address. The
      // address is that of the inner container even when it is shared, so callers must record
      // sharing in writable themselves.
      container_t * container = const_cast<container_t *>(container_unwrap_shared(ra.containers[index], &type));
      if (type == bitsetType) {
        auto * bitset = static_cast<bitset_container_t *>(container);
        entry = Entry{bitsetWords(bitset), bitset->cardinality, bitsetKind, 0};
      } else if (type == arrayType) {
        auto * array = static_cast<array_container_t *>(container);
        entry = Entry{array->array, array->cardinality, arrayKind, 0};
      } else {
        auto * runs = static_cast<run_container_t *>(container);
        entry = Entry{runs->runs, runs->n_runs, runKind, 0};
      }
      return container;
    }

    void ContainerIndex::refresh(roaring_bitmap_t & bitmap, uint32_t value) {
      const uint32_t key = value >> 16;
      if (!this->built()) {
        return;
      }
      if (key >= this->count || this->entries[key].kind == mirrorKind) {
        // Past the end, or a container changed under its mirror (which its owner never lets happen).
        static_cast<void>(this->flush(bitmap));
        // The flush has to come first: clear drops the mirrors' words, and the changes of an owned
        // mirror are in those words alone.
        this->clear();
        return;
      }
      Entry & entry = this->entries[key];
      // Kept aside because describe fills the whole entry and sets pending to 0.
      const uint16_t pending = entry.pending;
      const roaring_array_t & ra = bitmap.high_low_container;
      const uint16_t * found = ra.size == 0 ? nullptr : lastAtMost(ra.keys, ra.size, static_cast<uint16_t>(key));
      if (found == nullptr || *found != key) {
        // The key has no container any more. With noKind, lookups answer false and changeInPlace
        // returns before it uses containers[key].
        entry = Entry{nullptr, 0, noKind, pending};
        return;
      }
      const int32_t index = static_cast<int32_t>(found - ra.keys);
      // This can only turn writable off; it takes a build or rebuild to turn it on again.
      this->writable = this->writable && ra.typecodes[index] != sharedType;
      this->containers[key] = describe(ra, index, entry);
      entry.pending = pending;
    }

    bool ContainerIndex::build(const roaring_bitmap_t & bitmap) {
      this->clear();
      const roaring_array_t & ra = bitmap.high_low_container;
      // The keys ascend, so the last one fixes the size: keys 0 and 700 need 701 entries. An empty
      // bitmap still gets one entry, since built() tests for the entries' presence.
      const uint32_t count = ra.size == 0 ? 1 : static_cast<uint32_t>(ra.keys[ra.size - 1]) + 1;
      ScratchBuffer<Entry> entries = allocateScratch<Entry>(count, true);
      ScratchBuffer<void *> containers = allocateScratch<void *>(count);
      if (!entries || !containers) {
        return false;
      }
      bool writable = true;
      // Only keys that have a container are written; the gaps between them must already read as
      // noKind, which is 0.
      for (int32_t i = 0; i < ra.size; ++i) {
        writable = writable && ra.typecodes[i] != sharedType;
        containers[ra.keys[i]] = describe(ra, i, entries[ra.keys[i]]);
      }
      this->entries = std::move(entries);
      this->containers = std::move(containers);
      this->count = count;
      this->writable = writable;
      this->fewContainers = ra.size <= narrowContainers;
      return true;
    }

    bool ContainerIndex::rebuild(const roaring_bitmap_t & bitmap) {
      if (this->mirrors == 0) {
        return this->build(bitmap);
      }
      const roaring_array_t & ra = bitmap.high_low_container;
      // Here last is one past the highest key. If the index covered 10 keys and the highest is now
      // 4, last is 5 and count stays 10.
      const uint32_t last = ra.size == 0 ? 0 : static_cast<uint32_t>(ra.keys[ra.size - 1]) + 1;
      // A mirrored key may have lost its container: the index keeps covering it.
      const uint32_t count = last > this->count ? last : this->count;
      // The new arrays are filled beside the old ones, because the loop over the mirrors below
      // still reads the old entries.
      ScratchBuffer<Entry> entries = allocateScratch<Entry>(count, true);
      ScratchBuffer<void *> containers = allocateScratch<void *>(count, true);
      if (!entries || !containers) {
        this->clear();
        return false;
      }
      bool writable = true;
      for (int32_t i = 0; i < ra.size; ++i) {
        writable = writable && ra.typecodes[i] != sharedType;
        containers[ra.keys[i]] = describe(ra, i, entries[ra.keys[i]]);
      }
      this->writable = writable;
      this->fewContainers = ra.size <= narrowContainers;
      for (uint32_t key = 0; key < this->count; ++key) {
        const Entry & old = this->entries[key];
        if (old.kind == mirrorKind) {
          // A mirror entry's cardinality is not a count of values but the mirror's number, which
          // selects its state and its origin.
          Mirror & mirror = this->mirrorState[old.cardinality];
          // The container's fresh entry must be saved before the mirror's old entry takes its
          // place in the new index.
          this->mirrorOrigins[old.cardinality] = entries[key];
          // Changed or not (a failed flush), a mirror is the key's set; it owns it only over a container it may change.
          const bool owned = mirror.changed || this->ownable(entries[key]);
          mirror.owned = owned;
          entries[key] = old;
        }
      }
      this->entries = std::move(entries);
      this->containers = std::move(containers);
      this->count = count;
      return true;
    }

    bool ContainerIndex::searchEntry(const Entry & entry, uint16_t low) { return entryContains(entry, low); }

    bool ContainerIndex::changeInPlace(uint32_t value, bool add, bool & changed, bool & present) {
      changed = false;
      present = false;
      const uint32_t key = value >> 16;
      if (key >= this->count) {
        return false;
      }
      Entry & entry = this->entries[key];
      if (!this->writable || entry.kind == mirrorKind) {
        // The plain contains would read the mirror's bit, while present has to tell what the
        // container holds.
        present = entry.kind == mirrorKind ? this->containerHolds(value) : this->contains(value);
        return false;
      }
      const uint16_t low = static_cast<uint16_t>(value);
      if (entry.kind == bitsetKind) {
        // The entry's copies of the words' address and the count answer without a read of the container itself,
        // which is only written.
        uint64_t & word = static_cast<uint64_t *>(const_cast<void *>(entry.data))[low >> 6];
        const uint64_t bit = uint64_t{1} << (low & 63);
        // The bit is already as wanted, so the call is complete with changed left false. Past this
        // test the bit is known to differ, which is why a plain flip suffices for adding and
        // removing alike.
        if (((word & bit) != 0) == add) {
          return true;
        }
        // The library makes a bitset of 4096 values an array.
        if (!add && entry.cardinality <= static_cast<int32_t>(format::arrayMaxCardinality) + 1) {
          present = true;
          return false;
        }
        word ^= bit;
        entry.cardinality += add ? 1 : -1;
        // The container's own count must follow the entry's, as code that works on the bitmap
        // without the index reads that one.
        static_cast<bitset_container_t *>(this->containers[key])->cardinality = entry.cardinality;
        changed = true;
        return true;
      }
      if (entry.kind == runKind) {
        present = runsContain(static_cast<const rle16_t *>(entry.data), entry.cardinality, low);
        return false;
      }
      if (entry.kind != arrayKind) {
        return false;
      }
      auto * array = static_cast<array_container_t *>(this->containers[key]);
      const int32_t cardinality = array->cardinality;
      if (cardinality <= 0) {
        return false;
      }
      // The first position holding a value of at least low.
      int32_t at = static_cast<int32_t>(lastAtMost(array->array, cardinality, low) - array->array);
      // Turns the last value at most low into the insertion point. In {3, 7, 9}, low 8 finds 7 at
      // position 1 and moves to 2, low 2 stays at 0, and low 12 ends at 3, one past the values,
      // hence the bounds test on the next line.
      at += array->array[at] < low ? 1 : 0;
      present = at < cardinality && array->array[at] == low;
      if (present == add) {
        return true;
      }
      if (add) {
        // A full array is grown, and one of 4096 values becomes a bitset, by the library.
        if (cardinality >= array->capacity || cardinality >= static_cast<int32_t>(format::arrayMaxCardinality)) {
          return false;
        }
        // The ranges overlap, so memmove is required. Appending at the end moves zero bytes.
        std::memmove(array->array + at + 1, array->array + at, static_cast<size_t>(cardinality - at) * sizeof(uint16_t));
        array->array[at] = low;
        array->cardinality = cardinality + 1;
      } else {
        // An emptied container leaves the bitmap, by the library.
        if (cardinality == 1) {
          return false;
        }
        // Closes the gap over the removed value: taking 7 out of {3, 7, 9} moves one value down.
        std::memmove(array->array + at, array->array + at + 1, static_cast<size_t>(cardinality - at - 1) * sizeof(uint16_t));
        array->cardinality = cardinality - 1;
      }
      // The values stayed at the same address, so the count is the only part of the entry to bring
      // up to date.
      entry.cardinality = array->cardinality;
      changed = true;
      return true;
    }

  }  // namespace engine
}  // namespace bitmap32
