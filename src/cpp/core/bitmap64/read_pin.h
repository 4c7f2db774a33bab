#ifndef BITMAP32_CORE_BITMAP64_READ_PIN_H
#define BITMAP32_CORE_BITMAP64_READ_PIN_H

// A 64-bit set's bucket list pinned for pool jobs, as engine/read_pin.h pins a 32-bit bitmap: the pin records where
// the owner's buckets lie (O(1)); the owner only reads them while it holds them, and before a change it lets go: the
// pin takes the bucket list over (the vector moves, its buckets stay where they are) and the owner continues on a
// deep copy, or on nothing when the change replaces the whole content. Made, released and let go on the JavaScript
// thread only. Needs no V8 or Node.js header.

#include <cstddef>
#include <cstdint>

#include "buckets.h"

namespace bitmap64 {

  class ReadPin64 {
   public:
    /** Any thread while pinned: the owner's buckets when pinned, ascending by high. */
    const Bucket * buckets() const { return this->first; }
    size_t size() const { return this->count; }
    /** The index of the first bucket whose high is at least high (size() when none is). */
    size_t lowerBound(uint64_t high) const;

    /** JavaScript thread: one more reader of owned, pinning it when slot holds no pin yet; null without memory. */
    static ReadPin64 * acquire(const Buckets & owned, ReadPin64 *& slot);

    /** JavaScript thread: one reader fewer; the last one frees the pin, and the buckets if the owner let go. */
    static void release(ReadPin64 * pin);

    /**
     * JavaScript thread, before the owner changes owned: when it is pinned, the pin takes the buckets over and owned
     * becomes a deep copy (keepContent) or empty. False when memory for the copy ran out (owned then still pinned,
     * not to be changed).
     */
    static bool letGo(ReadPin64 *& slot, Buckets & owned, bool keepContent);

    /**
     * JavaScript thread, when an owner whose bitmaps are not its own to free (a frozen view) goes away while pinned:
     * the pin stops pointing at the owner and takes nothing over.
     */
    static void disown(ReadPin64 *& slot);

   private:
    ReadPin64() = default;

    const Bucket * first = nullptr;
    size_t count = 0;
    uint32_t readers = 0;
    /** The owner's pin field while the owner holds the buckets; null once they belong to the pin (in taken). */
    ReadPin64 ** holder = nullptr;
    Buckets taken;
  };

  /**
   * A read-only view, for the algebra routines, of buckets[begin, end) of a pin: inline buckets copied, full ones
   * pointing at the pinned bitmaps. forget() must be called before it is destroyed.
   */
  class PinnedView {
   public:
    Buckets buckets;

    PinnedView() = default;
    PinnedView(const PinnedView &) = delete;
    PinnedView & operator=(const PinnedView &) = delete;
    ~PinnedView() { this->forget(); }

    /** False when memory ran out (the view is then empty). */
    bool open(const ReadPin64 & pin, size_t begin, size_t end);
    /**
     * open, keeping only the buckets whose highs are among those of keep: all that an intersection with keep, or a
     * difference from it, reads.
     */
    bool openMatching(const ReadPin64 & pin, size_t begin, size_t end, const Buckets & keep);
    /** Gives the pinned bitmaps back to no one (they belong to the pin). */
    void forget();

   private:
    /** Appends a view of bucket; false (and the view emptied) when memory ran out. */
    bool viewOf(const Bucket & bucket);
  };

}  // namespace bitmap64

#endif
