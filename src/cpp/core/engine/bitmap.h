#ifndef BITMAP32_ENGINE_BITMAP_H
#define BITMAP32_ENGINE_BITMAP_H

#include <roaring/roaring.h>

#include <cstring>
#include <memory>

namespace bitmap32 {
  namespace engine {

    /** Frees a library-allocated bitmap with the library's own call. */
    struct LibraryBitmapDeleter {
      void operator()(roaring_bitmap_t * bitmap) const noexcept { roaring_bitmap_free(bitmap); }
    };

    /**
     * A library-allocated bitmap (roaring_bitmap_create and the calls that return a new bitmap), for holders that
     * need its address to stay put while the holder moves (a vector of them).
     */
    using BitmapPtr = std::unique_ptr<roaring_bitmap_t, LibraryBitmapDeleter>;

    /**
     * The one owner of a bitmap's storage, held by value as roaring.hh holds it: zero-initialised (the empty bitmap,
     * owning nothing), freed by its destructor, movable, never copied implicitly. A bitmap the library allocated
     * (roaring_bitmap_create, roaring_bitmap_and, ...) is adopted by the constructor that takes its pointer. Touches
     * no V8 value: safe on any thread, one thread at a time.
     */
    class Bitmap {
     public:
      Bitmap() noexcept { this->zero(); }

      /**
       * Adopts a bitmap the library allocated: its structure moves in, its outer block is freed; its containers are
       * not copied. Null gives the empty bitmap.
       */
      explicit Bitmap(roaring_bitmap_t * allocated) noexcept;

      ~Bitmap() { this->clear(); }

      Bitmap(Bitmap && other) noexcept : roaring(other.roaring) { other.zero(); }

      Bitmap & operator=(Bitmap && other) noexcept {
        if (this != &other) {
          this->clear();
          this->roaring = other.roaring;
          other.zero();
        }
        return *this;
      }

      Bitmap(const Bitmap &) = delete;
      Bitmap & operator=(const Bitmap &) = delete;

      roaring_bitmap_t * get() noexcept { return &this->roaring; }
      const roaring_bitmap_t * get() const noexcept { return &this->roaring; }
      roaring_bitmap_t & operator*() noexcept { return this->roaring; }
      const roaring_bitmap_t & operator*() const noexcept { return this->roaring; }

      /** Releases all storage now, leaving the empty bitmap that owns nothing. */
      void clear() noexcept { releaseStorage(this->roaring); }

      /**
       * Frees all storage of a bitmap held by value elsewhere (its owner's slot), leaving it all zero. For engine
       * routines that build into a caller's bitmap and must leave it empty when they fail.
       */
      static void releaseStorage(roaring_bitmap_t & bitmap) noexcept {
        // roaring_bitmap_clear frees the containers and the container array (it shrinks that to nothing) in every
        // supported version; a bitmap without a container array owns nothing, so it is not asked to (an empty
        // record's teardown is then a few stores).
        if (!ownsNothing(bitmap)) {
          roaring_bitmap_clear(&bitmap);
        }
        std::memset(&bitmap, 0, sizeof(bitmap));
      }

      /** True while the bitmap owns no storage at all (so that a copy may build into it without freeing). */
      bool ownsNothing() const noexcept { return ownsNothing(this->roaring); }

      // Reads the container array: no public call says whether a bitmap owns storage.
      static bool ownsNothing(const roaring_bitmap_t & bitmap) noexcept {
        const roaring_array_t & ra = bitmap.high_low_container;
        return ra.size == 0 && ra.containers == nullptr && ra.keys == nullptr && ra.typecodes == nullptr;
      }

      /**
       * Makes this a deep copy of source (which must be another bitmap), reusing nothing of the old content. False
       * when memory ran out; this is then the empty bitmap.
       */
      bool copyOf(const Bitmap & source) noexcept { return this->copyOf(source.roaring); }

      /** copyOf from any bitmap that is not this one's own (a frozen view, say). */
      bool copyOf(const roaring_bitmap_t & source) noexcept;

      /**
       * Releases the structure: the content moves into a new library-allocated bitmap, and this becomes the empty
       * bitmap. Null when memory ran out (this then keeps its content).
       */
      BitmapPtr release() noexcept;

      void swap(Bitmap & other) noexcept {
        const roaring_bitmap_t held = this->roaring;
        this->roaring = other.roaring;
        other.roaring = held;
      }

     private:
      roaring_bitmap_t roaring;

      void zero() noexcept { std::memset(&this->roaring, 0, sizeof(this->roaring)); }
    };

  }  // namespace engine
}  // namespace bitmap32

#endif
