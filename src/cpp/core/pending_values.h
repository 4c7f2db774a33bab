#ifndef BITMAP32_CORE_PENDING_VALUES_H
#define BITMAP32_CORE_PENDING_VALUES_H

// Single values added and removed one call at a time, held beside a bitmap until something reads the bitmap as a
// whole. A single insert into the library's containers shifts an array of up to 8 KB (and, for a new container key,
// the whole key array), so one call per value cost a hundred nanoseconds or a microsecond; here each call is a probe
// of a small hash table, and the values reach the containers in bulk, through the engine's bulk routines, when the
// table fills or when any other reader asks for the bitmap. V8-free: shared by the addon and the fuzz target.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "engine/lookup.h"
#include "engine/scratch_buffer.h"

namespace bitmap32 {

  /** A set of 32-bit values in an open-addressing table (linear probing, at most half full). */
  class ValueTable {
   public:
    uint32_t size() const { return this->count; }
    bool empty() const { return this->count == 0; }

    bool contains(uint32_t value) const {
      if (this->count == 0) {
        return false;
      }
      if (value == unused) {
        return this->holdsUnusedValue;
      }
      for (uint32_t i = this->home(value);; i = (i + 1) & this->mask) {
        const uint32_t slot = this->slots[i];
        if (slot == value) {
          return true;
        }
        if (slot == unused) {
          return false;
        }
      }
    }

    /** Inserts value; answers whether it was new. False with ok cleared when memory for the table ran out. */
    bool insert(uint32_t value, bool & ok) {
      ok = true;
      if (value == unused || (this->count + 1) * 2 > this->mask + 1) {
        return this->insertGrowing(value, ok);
      }
      uint32_t i = this->home(value);
      for (;; i = (i + 1) & this->mask) {
        const uint32_t slot = this->slots[i];
        if (slot == value) {
          return false;
        }
        if (slot == unused) {
          break;
        }
      }
      this->slots[i] = value;
      ++this->count;
      return true;
    }

    /** Erases value; answers whether it was there. */
    bool erase(uint32_t value) { return this->count != 0 && this->eraseHeld(value); }

    /** Calls visit(value) for each value, in no particular order. */
    template <typename Visit>
    void forEach(Visit && visit) const {
      for (uint32_t i = 0; this->slots && i <= this->mask; ++i) {
        if (this->slots[i] != unused) {
          visit(this->slots[i]);
        }
      }
      if (this->holdsUnusedValue) {
        visit(unused);
      }
    }

    /** Moves the values to the front of the slots, in no particular order, and answers them; clear() follows. */
    const uint32_t * compact();

    /** Forgets every value, keeping small slot arrays for the next ones. */
    void clear();

    /** Forgets every value and frees the slots. */
    void release();

   private:
    // A free slot holds `unused`; the value of the same bits is kept by the flag instead.
    static constexpr uint32_t unused = 0xFFFFFFFFU;
    engine::ScratchBuffer<uint32_t> slots;
    uint32_t mask = 0;  // slot count - 1, or 0 without slots
    uint32_t shift = 32;  // 32 - log2(slot count): the home slot is the top bits of a multiplicative hash
    uint32_t count = 0;
    bool holdsUnusedValue = false;

    uint32_t home(uint32_t value) const {
      return static_cast<uint32_t>((value * 0x9E3779B1ULL & 0xFFFFFFFFU) >> this->shift);
    }
    bool grow();
    bool insertGrowing(uint32_t value, bool & ok);
    bool eraseHeld(uint32_t value);
  };

  /** Values in the order they came, repeats kept: the cheapest record of adds that nothing has asked about yet. */
  class ValueLog {
   public:
    uint32_t size() const { return this->count; }
    bool empty() const { return this->count == 0; }
    const uint32_t * values() const { return this->items.get(); }

    /** False when memory for the log ran out. */
    bool append(uint32_t value) {
      if (this->count == this->capacity && !this->grow()) {
        return false;
      }
      this->items[this->count++] = value;
      return true;
    }

    /** Forgets every value, keeping a small array for the next ones. */
    void clear();

    /** Forgets every value and frees the array. */
    void release();

   private:
    engine::ScratchBuffer<uint32_t> items;
    uint32_t count = 0;
    uint32_t capacity = 0;

    bool grow();
  };

  /**
   * The single values changed since the bitmap's containers were last brought up to date: values added and values
   * removed, never both (each call moves its value out of the other table); every removed value is still in the
   * containers. The set a reader sees is the bitmap's containers, plus the added, minus the removed, except in the
   * keys whose index mirror owns its values (engine/lookup.h): there it is the mirror, and the tables hold none of
   * the key's values. A run of adds with nothing else in between is only logged, and moved into the table of added
   * values when a call needs to look values up. The lookups of the containers themselves go through a direct index
   * of them, built once enough lookups found the containers unchanged, or at once after a merge of full tables on a
   * bitmap of few keys.
   */
  class PendingValues {
   public:
    /**
     * Whether the containers were indexed since they last changed, over few keys: there an add costs less as a
     * change in place or in a mirror than as a log entry merged later. (Over many keys, the index entry and the
     * container are apt to be cache misses an entry in the log is not.)
     */
    bool indexedNarrow() const { return this->index.built() && this->index.narrow(); }

    bool empty() const {
      return this->logged.empty() && this->added.empty() && this->removed.empty() && !this->index.hasChanges();
    }

    /** Whether value is in the set of bitmap and these changes. */
    bool contains(const roaring_bitmap_t & bitmap, uint32_t value) {
      if (!this->logged.empty() && !this->indexLog()) {
        return this->containsLogged(bitmap, value);
      }
      return !this->removed.contains(value) && (this->added.contains(value) || this->lookup(bitmap, value));
    }

    /** Whether bitmap's containers hold value: through the index once enough lookups found them unchanged. */
    bool lookup(const roaring_bitmap_t & bitmap, uint32_t value) {
      return this->index.built() ? this->index.contains(value) : this->lookupUnindexed(bitmap, value);
    }

    /**
     * Drops what was read from the containers; their owner calls it before any change to them, and after it
     * replaced them with a copy (bitmap), which first takes what the index's mirrors hold.
     */
    void containersChanged(roaring_bitmap_t & bitmap) {
      static_cast<void>(this->index.flush(bitmap));
      this->forgetContainers();
    }

    // The single-value changes. False when the tables could not take the value (they hold as many as a merge
    // should take, or memory ran out): the caller then merges and changes the containers itself. tryAdd and
    // removeChecked report through changed whether the set changed. Once the index is built, a change of a key
    // with a mirror flips the mirror's bit, and a change that leaves its container's kind and address alone is made
    // in the container at once; on a bitmap of few containers, any change is made in the containers at once.

    bool add(uint32_t value) {
      if (this->held() >= mergeSize) {
        return false;
      }
      // An index over many containers makes no mirrors, and its entries are left alone.
      const bool narrow = this->index.built() && this->index.narrow();
      engine::ContainerIndex::Mirror * mirror = narrow ? this->index.mirrorOf(value) : nullptr;
      if (mirror != nullptr && mirror->owned) {
        static_cast<void>(this->index.changeOwned(*mirror, value, true));
        return true;
      }
      bool ok;
      if (this->added.empty() && this->removed.empty()) {
        ok = this->logged.append(value);
      } else {
        this->removed.erase(value);
        this->added.insert(value, ok);
      }
      if (ok && mirror != nullptr) {
        mirror->words[(value & 0xFFFFU) >> 6] |= uint64_t{1} << (value & 63);
      } else if (ok && narrow) {
        this->index.notePending(value);
      }
      return ok;
    }

    bool tryAdd(roaring_bitmap_t & bitmap, uint32_t value, bool & changed) {
      return this->changeOne<true>(bitmap, value, changed);
    }
    bool removeChecked(roaring_bitmap_t & bitmap, uint32_t value, bool & changed) {
      return this->changeOne<false>(bitmap, value, changed);
    }

    bool remove(roaring_bitmap_t & bitmap, uint32_t value) {
      bool changed;
      return this->removeChecked(bitmap, value, changed);
    }

    /** Brings bitmap's containers up to date with the changes and forgets them; answers how many values moved. */
    uint32_t mergeInto(roaring_bitmap_t & bitmap);

    /** Whether the tables hold as many values as a merge should take: tryAdd and removeChecked refuse more. */
    bool full() const { return this->held() >= mergeSize; }

    /**
     * mergeInto for when the tables are full and the calls go on: the index is built again at once and keeps its
     * mirrors, which the merged containers now agree with, so the calls that follow stay on the cheap path.
     */
    uint32_t mergeKeepingIndex(roaring_bitmap_t & bitmap);

    /** Forgets the changes (the content they belonged to is gone) and frees the tables. */
    void discard();

   private:
    // A merge costs passes over the container keys (and counting passes over all 65536 of them): it waits for this
    // many values, which spreads those passes thin while the tables stay within a core's second-level cache.
    static constexpr uint32_t mergeSize = 65536;

    ValueLog logged;
    ValueTable added;
    ValueTable removed;
    engine::ContainerIndex index;
    // Lookups since the containers last changed: the index is built once they would have paid for building it.
    uint32_t unindexedLookups = 0;

    uint32_t held() const { return this->logged.size() + this->added.size() + this->removed.size(); }

    /** Moves the logged values into the table of added ones; false when memory for the table ran out. */
    bool indexLog();

    /** contains for when the log could not be indexed: a scan of it. */
    bool containsLogged(const roaring_bitmap_t & bitmap, uint32_t value);

    bool lookupUnindexed(const roaring_bitmap_t & bitmap, uint32_t value);

    /** tryAdd (add) or removeChecked: an owned mirror takes the change alone, any other key the tables. */
    template <bool add>
    bool changeOne(roaring_bitmap_t & bitmap, uint32_t value, bool & changed) {
      changed = false;
      if (this->full()) {
        return false;
      }
      engine::ContainerIndex::Mirror * mirror = this->index.built() ? this->index.mirrorOf(value) : nullptr;
      if (mirror == nullptr) {
        return add ? this->tryAddSearched(bitmap, value, changed) : this->removeSearched(bitmap, value, changed);
      }
      if (mirror->owned) {
        changed = this->index.changeOwned(*mirror, value, add);
        return true;
      }
      return add ? this->tryAddMirrored(mirror->words, value, changed) : this->removeMirrored(mirror->words, value, changed);
    }

    /** tryAdd and removeChecked for a key with a mirror it does not own (words): its bit answers, the tables take
     * the change. */
    bool tryAddMirrored(uint64_t * words, uint32_t value, bool & changed) {
      uint64_t & word = words[(value & 0xFFFFU) >> 6];
      const uint64_t bit = uint64_t{1} << (value & 63);
      if ((word & bit) != 0) {
        return true;
      }
      // A removed value is in the containers; any other value the mirror lacks is not.
      if (!this->removed.erase(value)) {
        bool ok;
        if (this->removed.empty()) {
          ok = this->logged.append(value);
        } else {
          this->added.insert(value, ok);
        }
        if (!ok) {
          return false;
        }
      }
      word |= bit;
      changed = true;
      return true;
    }
    bool removeMirrored(uint64_t * words, uint32_t value, bool & changed);

    /** tryAdd and removeChecked for a key without a mirror: the containers are searched. */
    bool tryAddSearched(roaring_bitmap_t & bitmap, uint32_t value, bool & changed);
    bool removeSearched(roaring_bitmap_t & bitmap, uint32_t value, bool & changed);

    void forgetContainers() {
      if (this->index.built()) {
        this->index.clear();
      }
      this->unindexedLookups = 0;
    }

    /** mergeInto without dropping what was read of the containers. */
    uint32_t mergeTables(roaring_bitmap_t & bitmap);

    /** Tells the index, just built, of every value held pending. */
    void notePendingToIndex();
  };

}  // namespace bitmap32

#endif
