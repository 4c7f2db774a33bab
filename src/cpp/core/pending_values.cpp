#include "pending_values.h"

#include <cstring>

#include "engine/engine.h"

namespace bitmap32 {

  namespace {

    constexpr uint32_t firstSlots = 16;
    // Tables larger than this are freed after a merge, so that a bitmap that took many single values once does not
    // keep the room for them.
    constexpr uint32_t keptSlots = 1024;
    // On a bitmap of at most this many containers the library's own single change costs little (a short key array
    // to search and shift), and the index is cheap to build again after it, so such changes are made at once.
    constexpr int32_t fewContainers = 256;

  }  // namespace

  bool ValueTable::grow() {
    const uint32_t oldSlots = this->slots ? this->mask + 1 : 0;
    const uint32_t newSlots = oldSlots == 0 ? firstSlots : oldSlots * 2;
    engine::ScratchBuffer<uint32_t> grown = engine::allocateScratch<uint32_t>(newSlots);
    if (!grown) {
      return false;
    }
    std::memset(grown.get(), 0xFF, newSlots * sizeof(uint32_t));
    engine::ScratchBuffer<uint32_t> old = std::move(this->slots);
    this->slots = std::move(grown);
    this->mask = newSlots - 1;
    this->shift = static_cast<uint32_t>(__builtin_clz(newSlots) + 1);
    for (uint32_t i = 0; i < oldSlots; ++i) {
      const uint32_t value = old[i];
      if (value != unused) {
        uint32_t at = this->home(value);
        while (this->slots[at] != unused) {
          at = (at + 1) & this->mask;
        }
        this->slots[at] = value;
      }
    }
    return true;
  }

  bool ValueTable::insertGrowing(uint32_t value, bool & ok) {
    if (value == unused) {
      // compact() writes this value into a slot: there must be slots.
      if (!this->slots && !this->grow()) {
        ok = false;
        return false;
      }
      const bool added = !this->holdsUnusedValue;
      this->holdsUnusedValue = true;
      this->count += added ? 1 : 0;
      return added;
    }
    if ((this->count + 1) * 2 > this->mask + 1 && !this->grow()) {
      ok = false;
      return false;
    }
    return this->insert(value, ok);
  }

  bool ValueTable::eraseHeld(uint32_t value) {
    if (value == unused) {
      const bool had = this->holdsUnusedValue;
      this->holdsUnusedValue = false;
      this->count -= had ? 1 : 0;
      return had;
    }
    uint32_t i = this->home(value);
    for (;; i = (i + 1) & this->mask) {
      const uint32_t slot = this->slots[i];
      if (slot == unused) {
        return false;
      }
      if (slot == value) {
        break;
      }
    }
    // Backward-shift deletion: later values of the probe run move up into the hole unless that would put them
    // before their home slot, so that no marker of a deleted value is needed.
    uint32_t hole = i;
    for (uint32_t j = (i + 1) & this->mask;; j = (j + 1) & this->mask) {
      const uint32_t slot = this->slots[j];
      if (slot == unused) {
        break;
      }
      const uint32_t at = this->home(slot);
      // slot may move to hole when its home is not cyclically in (hole, j].
      const bool stays = hole <= j ? (hole < at && at <= j) : (hole < at || at <= j);
      if (!stays) {
        this->slots[hole] = slot;
        hole = j;
      }
    }
    this->slots[hole] = unused;
    --this->count;
    return true;
  }

  const uint32_t * ValueTable::compact() {
    uint32_t written = 0;
    if (this->slots) {
      for (uint32_t i = 0; i <= this->mask; ++i) {
        const uint32_t value = this->slots[i];
        if (value != unused) {
          this->slots[written++] = value;
        }
      }
    }
    if (this->holdsUnusedValue) {
      // Written past the others: a table holding a value at all has a slot to spare, being at most half full.
      this->slots[written] = unused;
    }
    return this->slots.get();
  }

  void ValueTable::clear() {
    if (this->slots && this->mask + 1 > keptSlots) {
      this->release();
      return;
    }
    if (this->slots) {
      std::memset(this->slots.get(), 0xFF, (this->mask + 1) * sizeof(uint32_t));
    }
    this->count = 0;
    this->holdsUnusedValue = false;
  }

  void ValueTable::release() {
    this->slots.reset();
    this->mask = 0;
    this->shift = 32;
    this->count = 0;
    this->holdsUnusedValue = false;
  }

  bool ValueLog::grow() {
    const uint32_t grown = this->capacity == 0 ? firstSlots : this->capacity * 2;
    if (!engine::reallocateScratch(this->items, grown)) {
      return false;
    }
    this->capacity = grown;
    return true;
  }

  void ValueLog::clear() {
    if (this->capacity > keptSlots) {
      this->release();
    }
    this->count = 0;
  }

  void ValueLog::release() {
    this->items.reset();
    this->count = 0;
    this->capacity = 0;
  }

  bool PendingValues::indexLog() {
    bool ok = true;
    uint32_t i = 0;
    for (; i < this->logged.size() && ok; ++i) {
      this->added.insert(this->logged.values()[i], ok);
    }
    if (!ok) {
      // Some values are in both now, which the merge takes as they are; the log stays whole.
      return false;
    }
    this->logged.clear();
    return true;
  }

  bool PendingValues::lookupUnindexed(const roaring_bitmap_t & bitmap, uint32_t value) {
    // Building writes an entry per key up to the last, which costs about what a search of the keys does per 32
    // containers (on a bitmap of many containers, a search misses the cache at nearly every step).
    const uint32_t containers = static_cast<uint32_t>(bitmap.high_low_container.size);
    if (++this->unindexedLookups >= containers / 32 + 16) {
      this->unindexedLookups = 0;
      if (this->index.build(bitmap)) {
        this->notePendingToIndex();
        return this->index.contains(value);
      }
    }
    return engine::contains(bitmap, value);
  }

  bool PendingValues::containsLogged(const roaring_bitmap_t & bitmap, uint32_t value) {
    // The log holds adds only, made while the tables were empty: nothing of it was removed since.
    for (uint32_t i = 0; i < this->logged.size(); ++i) {
      if (this->logged.values()[i] == value) {
        return true;
      }
    }
    return !this->removed.contains(value) && (this->added.contains(value) || this->lookup(bitmap, value));
  }

  void PendingValues::notePendingToIndex() {
    for (uint32_t i = 0; i < this->logged.size(); ++i) {
      this->index.notePending(this->logged.values()[i]);
    }
    this->added.forEach([this](uint32_t value) { this->index.notePending(value); });
    this->removed.forEach([this](uint32_t value) { this->index.notePending(value); });
  }

  bool PendingValues::removeMirrored(uint64_t * words, uint32_t value, bool & changed) {
    uint64_t & word = words[(value & 0xFFFFU) >> 6];
    const uint64_t bit = uint64_t{1} << (value & 63);
    if ((word & bit) == 0) {
      return true;
    }
    if (!this->logged.empty() && !this->indexLog()) {
      return false;
    }
    // The removed values must be in the containers. A value the mirror holds and the added ones do not is; one
    // they hold may be (an add of a held value is only logged), which the container itself tells.
    if (!this->added.erase(value) || this->index.containerHolds(value)) {
      bool ok;
      this->removed.insert(value, ok);
      if (!ok) {
        // The value left the added ones already; the caller removes it from the containers.
        return false;
      }
    }
    word &= ~bit;
    changed = true;
    return true;
  }

  bool PendingValues::tryAddSearched(roaring_bitmap_t & bitmap, uint32_t value, bool & changed) {
    if (!this->logged.empty() && !this->indexLog()) {
      return false;
    }
    // A removed value is in the containers: taking it out of the removed ones is the whole change.
    if (this->removed.erase(value)) {
      changed = true;
      return true;
    }
    if (this->added.contains(value)) {
      return true;
    }
    bool present;
    if (this->index.built()) {
      if (this->index.changeInPlace(value, true, changed, present)) {
        return true;
      }
    } else {
      present = this->lookup(bitmap, value);
    }
    if (present) {
      return true;
    }
    if (bitmap.high_low_container.size <= fewContainers) {
      changed = roaring_bitmap_add_checked(&bitmap, value);
      this->index.refresh(bitmap, value);
      return true;
    }
    bool ok;
    changed = this->added.insert(value, ok);
    if (ok && this->index.built()) {
      this->index.notePending(value);
    }
    return ok;
  }

  bool PendingValues::removeSearched(roaring_bitmap_t & bitmap, uint32_t value, bool & changed) {
    if (!this->logged.empty() && !this->indexLog()) {
      return false;
    }
    if (this->removed.contains(value)) {
      return true;
    }
    const bool wasAdded = this->added.erase(value);
    bool present;
    if (this->index.built()) {
      if (this->index.changeInPlace(value, false, changed, present)) {
        changed = changed || wasAdded;
        return true;
      }
    } else {
      present = this->lookup(bitmap, value);
    }
    if (!present) {
      changed = wasAdded;
      return true;
    }
    if (bitmap.high_low_container.size <= fewContainers) {
      changed = roaring_bitmap_remove_checked(&bitmap, value);
      this->index.refresh(bitmap, value);
      return true;
    }
    bool ok;
    changed = this->removed.insert(value, ok);
    if (ok && this->index.built()) {
      this->index.notePending(value);
    }
    return ok;
  }

  uint32_t PendingValues::mergeInto(roaring_bitmap_t & bitmap) {
    // The tables hold no value of an owned mirror's key: the order of the two does not matter.
    const uint32_t flushed = this->index.flush(bitmap);
    this->forgetContainers();
    return flushed + this->mergeTables(bitmap);
  }

  uint32_t PendingValues::mergeKeepingIndex(roaring_bitmap_t & bitmap) {
    const bool indexed = this->index.built();
    const uint32_t moved = this->index.flush(bitmap) + this->mergeTables(bitmap);
    this->unindexedLookups = 0;
    // Nothing is pending now: every key qualifies for a mirror again. The changes go on, so an index over few
    // keys (cheap to build, and a long run of adds into long arrays is what mirrors serve) is built now too.
    const roaring_array_t & ra = bitmap.high_low_container;
    if (indexed || (ra.size != 0 && ra.size <= engine::ContainerIndex::narrowContainers)) {
      static_cast<void>(this->index.rebuild(bitmap));
    }
    return moved;
  }

  uint32_t PendingValues::mergeTables(roaring_bitmap_t & bitmap) {
    const uint32_t moved = this->held();
    if (!this->logged.empty()) {
      engine::addValues(bitmap, this->logged.values(), this->logged.size());
      this->logged.clear();
    }
    if (!this->removed.empty()) {
      const uint32_t count = this->removed.size();
      engine::removeValues(bitmap, this->removed.compact(), count);
      this->removed.clear();
    }
    if (!this->added.empty()) {
      const uint32_t count = this->added.size();
      engine::addValues(bitmap, this->added.compact(), count);
      this->added.clear();
    }
    return moved;
  }

  void PendingValues::discard() {
    this->forgetContainers();
    this->logged.release();
    this->added.release();
    this->removed.release();
  }

}  // namespace bitmap32
