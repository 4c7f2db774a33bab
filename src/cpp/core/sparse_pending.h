#ifndef BITMAP32_CORE_SPARSE_PENDING_H
#define BITMAP32_CORE_SPARSE_PENDING_H

// Single values added and removed one call at a time on a set in the compact form (sparse_values.h), held beside
// its sorted array until anything else reads the set. An insert into a sorted array of a million values shifts
// megabytes; here a call appends to a log or probes a hash table, and the values reach the array in one merge pass
// (the pending values sorted, then merged with the array) when the tables fill or a reader asks for the set. The
// tables may hold as many values as the array, so the merges cost O(1) per value. V8-free: shared by the addon and
// the fuzz target.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "pending_values.h"
#include "sparse_values.h"

namespace bitmap32 {

  /**
   * The single changes since the array was last merged. The set a reader sees is (array + added) - removed, where a
   * run of adds (or of plain removes) with nothing else in between is only logged, and moved into the table of added
   * (or removed) values when a call needs to look values up. No value is both added and removed. Added values may be
   * in the array too (add does not look), and removed ones need not be.
   */
  class SparsePending {
   public:
    bool empty() const { return this->held() == 0; }

    /** Whether value is in the set of values and these changes. */
    bool contains(const SparseValues & values, uint32_t value) {
      return this->empty() ? values.contains(value) : this->containsChanged(values, value);
    }

    // The single-value changes. False when the tables could not take the value (they hold as many as the next merge
    // should take, or memory ran out) and nothing changed: the caller then merges and asks again. tryAdd and
    // removeChecked report through changed whether the set changed.

    bool add(const SparseValues & values, uint32_t value) {
      return this->logs(false) ? this->log(values, value, false) : this->addIndexed(values, value);
    }

    bool remove(const SparseValues & values, uint32_t value) {
      return this->logs(true) ? this->log(values, value, true) : this->removeIndexed(values, value);
    }

    bool tryAdd(const SparseValues & values, uint32_t value, bool & changed);
    bool removeChecked(const SparseValues & values, uint32_t value, bool & changed);

    enum class Merged {
      /** values hold the set (inactive when it is empty). */
      compact,
      /**
       * The set no longer qualifies for the form, its merges cost more than its changes paid for, or memory for the
       * merge ran out: the containers hold it (empty when memory for them ran out too), values nothing.
       */
      containers
    };

    /**
     * Merges the changes into values, or, when the set leaves the form, into containers (which must hold none);
     * then forgets them.
     */
    Merged mergeInto(SparseValues & values, roaring_bitmap_t & containers);

    /** Forgets the changes (the content they belonged to is gone) and frees the tables. */
    void discard();

   private:
    /**
     * The tables take at least this many values before a merge (a pass over the array, then one over what qualifies
     * for the form), and otherwise as many as the array holds; their slots stay within a core's second-level cache.
     */
    static constexpr uint32_t leastHeld = 65536;
    /**
     * ...except over an empty form (values added to an empty bitmap), which merges after this many: dense values
     * find out early that they do not qualify and leave for the containers, instead of costing a table probe and a
     * form lookup each for tens of thousands of calls.
     */
    static constexpr uint32_t firstHeld = 4096;
    /** The log, read only in order, takes at least this many. */
    static constexpr uint32_t leastLogged = 262144;
    /**
     * Each value merged pays for this many values of merge work: a reader that asks for the set after every few
     * changes to a large array would make each merge a copy of the array for a few values, and once the merges
     * have cost more than the changes paid for, the set moves to containers, where such changes cost little.
     */
    static constexpr int64_t workPerValue = 32;
    /** Up to this many changes to a small array are made in it one by one instead of by a merge. */
    static constexpr size_t fewChanges = 8;

    ValueLog logged;
    /** What the log holds: plain removes, or adds. */
    bool loggedRemoves = false;
    ValueTable added;
    ValueTable removed;
    /** Merge work paid for by the values merged and not yet spent (negative: spent ahead). */
    int64_t credit = 0;

    uint32_t held() const { return this->logged.size() + this->added.size() + this->removed.size(); }

    /** Whether a change of this kind is only logged: nothing but changes of the same kind pending. */
    bool logs(bool removes) const {
      return this->added.empty() && this->removed.empty() && (this->logged.empty() || this->loggedRemoves == removes);
    }

    bool log(const SparseValues & values, uint32_t value, bool removes) {
      const uint32_t size = values.size();
      if (this->logged.size() >= (size > leastLogged ? size : leastLogged)) {
        return false;
      }
      this->loggedRemoves = removes;
      return this->logged.append(value);
    }

    /** Whether the tables hold as many as a merge should take; the log is moved into them first (false: no memory). */
    bool full(const SparseValues & values) {
      const uint32_t size = values.size();
      const uint32_t least = size == 0 ? firstHeld : size > leastHeld ? size : leastHeld;
      return this->held() >= least || (!this->logged.empty() && !this->indexLog());
    }

    bool addIndexed(const SparseValues & values, uint32_t value);
    bool removeIndexed(const SparseValues & values, uint32_t value);
    bool containsChanged(const SparseValues & values, uint32_t value);

    /** Moves the logged values into their table; false when memory for it ran out. */
    bool indexLog();

    /** Forgets the changes, keeping small tables for the next ones. */
    void clear();

    /** mergeInto without memory for the merge: the array's containers, then the changes through the bulk routines. */
    Merged intoContainers(SparseValues & values, roaring_bitmap_t & containers);
    /** The same from copies of the changes (the tables forgotten already). */
    Merged copiesIntoContainers(SparseValues & values, roaring_bitmap_t & containers, const uint32_t * adds,
      size_t addCount, const uint32_t * removes, size_t removedCount);
  };

}  // namespace bitmap32

#endif
