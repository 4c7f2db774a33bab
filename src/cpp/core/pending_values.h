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

#include "engine/scratch_buffer.h"

namespace bitmap32 {

  /** A set of 32-bit values in an open-addressing table (linear probing, at most half full). */
  class ValueTable {
   public:
    uint32_t size() const { return this->count; }
    bool empty() const { return this->count == 0; }
    bool contains(uint32_t value) const;

    /** Inserts value; answers whether it was new. False with ok cleared when memory for the table ran out. */
    bool insert(uint32_t value, bool & ok);

    /** Erases value; answers whether it was there. */
    bool erase(uint32_t value);

    /** Moves the values to the front of the slots, in no particular order, and answers them; clear() follows. */
    const uint32_t * compact();

    /** Forgets every value, keeping the slots for the next ones. */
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
    bool holdsEmptyValue = false;

    uint32_t home(uint32_t value) const { return static_cast<uint32_t>((value * 0x9E3779B1ULL & 0xFFFFFFFFU) >> this->shift); }
    bool grow();
  };

  /**
   * The single values changed since the bitmap's containers were last brought up to date: values added and values
   * removed, never both (each call moves its value out of the other table). The set a reader sees is the bitmap's
   * containers, plus the added, minus the removed.
   */
  class PendingValues {
   public:
    bool empty() const { return this->added.empty() && this->removed.empty(); }

    /** Whether value is in the set of bitmap and these changes. */
    bool contains(const roaring_bitmap_t & bitmap, uint32_t value) const;

    // The single-value changes. False when the table could not take the value (memory ran out, or it is full):
    // the caller then merges and changes the containers itself. tryAdd and remove report through changed whether
    // the set changed.
    bool add(const roaring_bitmap_t & bitmap, uint32_t value);
    bool tryAdd(const roaring_bitmap_t & bitmap, uint32_t value, bool & changed);
    bool remove(const roaring_bitmap_t & bitmap, uint32_t value);
    bool removeChecked(const roaring_bitmap_t & bitmap, uint32_t value, bool & changed);

    /** Whether the tables hold as many values as a merge should take at once. */
    bool full(const roaring_bitmap_t & bitmap) const;

    /** Brings bitmap's containers up to date with the changes and forgets them; answers how many values moved. */
    uint32_t mergeInto(roaring_bitmap_t & bitmap);

    /** Forgets the changes (the content they belonged to is gone) and frees the tables. */
    void discard();

   private:
    ValueTable added;
    ValueTable removed;
  };

}  // namespace bitmap32

#endif
