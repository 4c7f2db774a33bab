#include "sparse_pending.h"

#include <algorithm>
#include <cstring>

#include "engine/bulk_values.h"

namespace bitmap32 {

  namespace {

    inline bool inArray(const SparseValues & values, uint32_t value) {
      return values.active() && values.contains(value);
    }

    /**
     * A few changes to a small array made there one by one (each shifts at most editableValues values), which costs
     * less than a merge, with its allocations, for a reader that asks after every change or two. False when the form
     * refused one: the set would stop qualifying.
     */
    bool applyInPlace(SparseValues & values, const uint32_t * adds, size_t addCount, const uint32_t * removes,
      size_t removedCount) {
      bool changed;
      for (size_t i = 0; i < addCount; ++i) {
        if (!values.insert(adds[i], changed)) {
          return false;
        }
      }
      for (size_t i = 0; i < removedCount && values.active(); ++i) {
        if (!values.erase(removes[i], changed)) {
          return false;
        }
      }
      return true;
    }

    /** The form's values are read in batches of this many, which stay in the first-level cache. */
    constexpr uint32_t batchSize = 1024;

    /**
     * Merges the form's values with the ascending, distinct adds, leaving out the form's values that are among the
     * ascending removed ones (which hold no add), into out; answers how many were written. removed[removedCount]
     * must be readable. Without branches on the values: hashed ids make every comparison a coin toss.
     */
    size_t mergeValues(const SparseValues & values, uint32_t * out, const uint32_t * adds, size_t addCount,
      const uint32_t * removed, size_t removedCount) {
      const uint32_t count = values.size();
      uint32_t batch[batchSize];
      size_t j = 0;
      size_t k = 0;
      size_t written = 0;
      for (uint32_t offset = 0; offset < count;) {
        const uint32_t n = values.read(offset, batch, batchSize);
        if (n == 0) {
          break;
        }
        offset += n;
        uint32_t i = 0;
        while (i < n && j < addCount) {
          const uint32_t a = batch[i];
          const uint32_t b = adds[j];
          const uint32_t value = a < b ? a : b;
          i += a <= b ? 1 : 0;
          j += b <= a ? 1 : 0;
          while (k < removedCount && removed[k] < value) {
            ++k;
          }
          out[written] = value;
          written += ((removed[k] == value) & (k < removedCount)) ? 0 : 1;
        }
        for (; i < n; ++i) {
          const uint32_t value = batch[i];
          while (k < removedCount && removed[k] < value) {
            ++k;
          }
          out[written] = value;
          written += ((removed[k] == value) & (k < removedCount)) ? 0 : 1;
        }
      }
      // The adds left are all above the form's values, and none was removed.
      std::memcpy(out + written, adds + j, (addCount - j) * sizeof(uint32_t));
      return written + (addCount - j);
    }

  }  // namespace

  bool SparsePending::containsChanged(const SparseValues & values, uint32_t value) {
    if (!this->logged.empty() && !this->indexLog()) {
      // Without memory for the table the log is scanned: it holds changes of one kind, and the other table is empty.
      for (uint32_t i = 0; i < this->logged.size(); ++i) {
        if (this->logged.values()[i] == value) {
          return !this->loggedRemoves;
        }
      }
    }
    return !this->removed.contains(value) && (this->added.contains(value) || inArray(values, value));
  }

  bool SparsePending::indexLog() {
    ValueTable & table = this->loggedRemoves ? this->removed : this->added;
    bool ok = true;
    for (uint32_t i = 0; i < this->logged.size() && ok; ++i) {
      table.insert(this->logged.values()[i], ok);
    }
    if (!ok) {
      // Some values are in both now, which the merge takes as they are; the log stays whole.
      return false;
    }
    this->logged.clear();
    return true;
  }

  bool SparsePending::addIndexed(const SparseValues & values, uint32_t value) {
    if (this->full(values)) {
      return false;
    }
    bool ok;
    this->added.insert(value, ok);
    if (ok) {
      this->removed.erase(value);
    }
    return ok;
  }

  bool SparsePending::removeIndexed(const SparseValues & values, uint32_t value) {
    if (this->full(values)) {
      return false;
    }
    // No lookup in the array: removing a value it does not hold is harmless in the merge.
    bool ok;
    this->removed.insert(value, ok);
    if (ok) {
      this->added.erase(value);
    }
    return ok;
  }

  bool SparsePending::tryAdd(const SparseValues & values, uint32_t value, bool & changed) {
    changed = false;
    if (this->full(values)) {
      return false;
    }
    bool ok = true;
    if (this->removed.contains(value)) {
      // Removed, so not in the set: it comes back through the added ones, whether the array holds it or not.
      this->added.insert(value, ok);
      if (ok) {
        this->removed.erase(value);
        changed = true;
      }
      return ok;
    }
    if (inArray(values, value)) {
      return true;
    }
    // One probe both looks the value up among the added ones and adds it.
    changed = this->added.insert(value, ok);
    return ok;
  }

  bool SparsePending::removeChecked(const SparseValues & values, uint32_t value, bool & changed) {
    changed = false;
    if (this->full(values)) {
      return false;
    }
    if (!inArray(values, value)) {
      // Only an added value can go (a removed one is not added).
      changed = this->added.erase(value);
      return true;
    }
    // One probe both looks the value up among the removed ones and removes it: it was in the set unless removed.
    bool ok;
    changed = this->removed.insert(value, ok);
    if (!ok) {
      return false;
    }
    this->added.erase(value);
    return true;
  }

  void SparsePending::clear() {
    this->logged.clear();
    this->added.clear();
    this->removed.clear();
  }

  void SparsePending::discard() {
    this->logged.release();
    this->added.release();
    this->removed.release();
    this->credit = 0;
  }

  SparsePending::Merged SparsePending::mergeInto(SparseValues & values, roaring_bitmap_t & containers) {
    const size_t held = values.size();
    const size_t logCount = this->logged.size();
    const size_t loggedAdds = this->loggedRemoves ? 0 : logCount;
    const size_t addedCount = this->added.size();
    const size_t removedCount = this->removed.size() + (logCount - loggedAdds);
    const size_t addCount = loggedAdds + addedCount;
    // The changes, each kind sorted (the adds, then the removed values).
    engine::ScratchBuffer<uint32_t> changes = engine::allocateScratch<uint32_t>(addCount + removedCount + 1);
    if (!changes) {
      return this->intoContainers(values, containers);
    }
    uint32_t * adds = changes.get();
    uint32_t * removes = adds + addCount;
    // A log and its table both hold values only after memory for indexing it ran out: repeats, which the merge drops.
    if (logCount != 0) {
      std::memcpy(this->loggedRemoves ? removes : adds, this->logged.values(), logCount * sizeof(uint32_t));
    }
    if (addedCount != 0) {
      std::memcpy(adds + loggedAdds, this->added.compact(), addedCount * sizeof(uint32_t));
    }
    if (!this->removed.empty()) {
      std::memcpy(removes + (logCount - loggedAdds), this->removed.compact(), this->removed.size() * sizeof(uint32_t));
    }
    removes[removedCount] = 0;  // read past the last by the merge, never counted
    // The merge pass over a small array costs about what an insert into it did; past that the values pay for it.
    const int64_t work = held > SparseValues::editableValues ? static_cast<int64_t>(held) : 0;
    this->credit += workPerValue * static_cast<int64_t>(this->held()) - work;
    const bool affordable = work == 0 || this->credit >= -static_cast<int64_t>(held);
    this->clear();
    if (addCount + removedCount <= fewChanges && values.active() && held <= SparseValues::editableValues &&
        applyInPlace(values, adds, addCount, removes, removedCount)) {
      return Merged::compact;
    }
    // Refused in place (the set would stop qualifying) or too many for it: a merge of all of them, where the changes
    // made in place already change nothing again.
    const size_t count = values.size();
    engine::ScratchBuffer<uint32_t> merged = engine::allocateScratch<uint32_t>(count + addCount + 1);
    if (!merged || !sparse::sortValues(adds, addCount) || !sparse::sortValues(removes, removedCount)) {
      // The copies hold every change, in any order, which the bulk routines take as they are.
      return this->copiesIntoContainers(values, containers, adds, addCount, removes, removedCount);
    }
    // Repeats are rare (adds of values added before): the branch of the library's pass is well predicted.
    const size_t distinctAdds = static_cast<size_t>(std::unique(adds, adds + addCount) - adds);
    const size_t total = mergeValues(values, merged.get(), adds, distinctAdds, removes, removedCount);
    if (total == 0) {
      values.release();
      return Merged::compact;
    }
    const size_t capacity = count + addCount + 1;
    if (affordable && values.adopt(merged, total, capacity)) {
      // Credit is kept for a few merges more, not for ever: a long run of small merges should end in containers.
      const int64_t kept = 2 * static_cast<int64_t>(total);
      this->credit = this->credit < kept ? this->credit : kept;
      return Merged::compact;
    }
    this->credit = 0;
    values.release();
    if (!engine::buildFromValues(containers, merged.get(), total)) {
      // As when any change finds no memory: the set is lost, never held half-built.
      roaring_bitmap_clear(&containers);
    }
    return Merged::containers;
  }

  SparsePending::Merged SparsePending::intoContainers(SparseValues & values, roaring_bitmap_t & containers) {
    if (values.materialise(containers)) {
      if (!this->logged.empty() && !this->loggedRemoves) {
        engine::addValues(containers, this->logged.values(), this->logged.size());
      }
      if (!this->added.empty()) {
        const uint32_t count = this->added.size();
        engine::addValues(containers, this->added.compact(), count);
      }
      if (!this->removed.empty()) {
        const uint32_t count = this->removed.size();
        engine::removeValues(containers, this->removed.compact(), count);
      }
      if (!this->logged.empty() && this->loggedRemoves) {
        engine::removeValues(containers, this->logged.values(), this->logged.size());
      }
    } else {
      roaring_bitmap_clear(&containers);
    }
    values.release();
    this->clear();
    this->credit = 0;
    return Merged::containers;
  }

  SparsePending::Merged SparsePending::copiesIntoContainers(SparseValues & values, roaring_bitmap_t & containers,
    const uint32_t * adds, size_t addCount, const uint32_t * removes, size_t removedCount) {
    if (values.materialise(containers)) {
      if (addCount != 0) {
        engine::addValues(containers, adds, addCount);
      }
      if (removedCount != 0) {
        engine::removeValues(containers, removes, removedCount);
      }
    } else {
      roaring_bitmap_clear(&containers);
    }
    values.release();
    this->credit = 0;
    return Merged::containers;
  }

}  // namespace bitmap32
