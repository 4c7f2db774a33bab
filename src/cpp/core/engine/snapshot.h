#ifndef BITMAP32_ENGINE_SNAPSHOT_H
#define BITMAP32_ENGINE_SNAPSHOT_H

// Copy-on-write holds on a bitmap's containers, for jobs that read a bitmap on the thread pool while JavaScript may
// change it. Taking a hold turns each container of the source into a shared container (the library's copy-on-write
// wrapper with its reference counter) and counts one more reference: O(containers), no value copied. Any later write
// to the source goes through the library's unsharing and leaves the held container alone; freeing the source only
// drops its reference.
//
// The library keeps that counter plain (not atomic) before 1.1.3, and its copying routines change it whenever they
// share a container. So every counter change here happens on the JavaScript thread (take, release, settle), and the
// pool reads the held containers only through views of the unwrapped containers, with copy-on-write off, on which
// every library routine clones instead of sharing.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "bitmap.h"

namespace bitmap32 {
  namespace engine {

    class Snapshot {
     public:
      Snapshot() = default;
      ~Snapshot() { this->release(); }

      Snapshot(const Snapshot &) = delete;
      Snapshot & operator=(const Snapshot &) = delete;

      /**
       * JavaScript thread: holds every container of source, which stays the same set. False when memory ran out;
       * the hold is then released and source is as valid as before (some of its containers wrapped).
       */
      bool take(roaring_bitmap_t & source);

      /** JavaScript thread: drops the references; the held containers that nothing else holds are freed. */
      void release();

      int32_t size() const { return this->count; }
      uint16_t keyAt(int32_t index) const { return this->keys[index]; }

      /** The index of the first container whose key is at least key (size() when none is). */
      int32_t lowerBound(uint32_t key) const;

      /**
       * Any thread, between take and release: a bitmap over the held containers [begin, end), unwrapped, owned by no
       * one. It may only be read (copy-on-write is off in it) and must never be freed or changed.
       */
      void view(int32_t begin, int32_t end, roaring_bitmap_t & out) const;

     private:
      void * block = nullptr;
      int32_t count = 0;
      uint16_t * keys = nullptr;
      void ** inner = nullptr;     // the containers under the wrappers
      void ** wrappers = nullptr;  // the shared containers, one reference each
      uint8_t * types = nullptr;   // the inner containers' typecodes
    };

    /**
     * JavaScript thread: a new bitmap holding source's containers copy-on-write (source's become shared), with
     * copy-on-write off; null when memory ran out (source then as valid as before). Free it on the JavaScript thread.
     * Read on the pool, the library clones its containers rather than sharing them, so the counters stay untouched.
     */
    BitmapPtr sharedCopy(roaring_bitmap_t & source);

    /**
     * A deep copy (roaring_bitmap_copy's, with copy-on-write off) that also takes shared containers, which the
     * library's copy refuses from 2.0 on; null when memory ran out. Touches no counter: safe on any thread while the
     * source is not changed.
     */
    BitmapPtr copyBitmap(const roaring_bitmap_t & source);

    /** True when some container of bitmap is shared. */
    bool hasSharedContainers(const roaring_bitmap_t & bitmap);

    /**
     * JavaScript thread: the shared containers of bitmap that nothing else holds any more become plain again, so
     * that its later operations take the engine's own paths. The set is unchanged.
     */
    void settleShared(roaring_bitmap_t & bitmap);

    /**
     * Joins bitmaps over ascending, disjoint key ranges into out (which must own nothing), moving their containers
     * (none is copied); the parts are left empty. sliceBytes are their storageBytes; joinedBytes gets out's. False
     * when memory ran out, with the parts untouched.
     */
    bool joinByKey(Bitmap * parts, size_t count, const int64_t * sliceBytes, Bitmap & out, int64_t & joinedBytes);

  }  // namespace engine
}  // namespace bitmap32

#endif
