// The owning bitmap type: the parts that read the library's container array.
#include "bitmap.h"

#include "internals.h"

namespace bitmap32 {
  namespace engine {

    Bitmap::Bitmap(roaring_bitmap_t * allocated) noexcept {
      if (allocated == nullptr) {
        this->zero();
        return;
      }
      // The structure is a plain aggregate: moving it and freeing only the block it sat in keeps every container.
      this->roaring = *allocated;
      internal::freeBlock(allocated);
    }

    // Reads the container array pointer: no public call says whether a bitmap owns storage.
    bool Bitmap::ownsNothing() const noexcept {
      const roaring_array_t & ra = this->roaring.high_low_container;
      return ra.size == 0 && ra.containers == nullptr && ra.keys == nullptr && ra.typecodes == nullptr;
    }

    BitmapPtr Bitmap::release() noexcept {
      roaring_bitmap_t * allocated = roaring_bitmap_create();
      if (allocated == nullptr) {
        return nullptr;
      }
      // What the fresh bitmap holds goes first; then its structure is this one's (the adopting constructor's
      // counterpart).
      roaring_bitmap_clear(allocated);
      *allocated = this->roaring;
      this->zero();
      return BitmapPtr(allocated);
    }

    bool Bitmap::copyOf(const Bitmap & source) noexcept {
      this->clear();
      if (roaring_bitmap_is_empty(&source.roaring)) {
        return true;
      }
      // roaring_bitmap_overwrite into a bitmap that owns nothing sizes the container array exactly, as a fresh copy
      // does; on failure it has freed what it built.
      if (roaring_bitmap_overwrite(&this->roaring, &source.roaring)) {
        return true;
      }
      this->zero();
      return false;
    }

  }  // namespace engine
}  // namespace bitmap32
