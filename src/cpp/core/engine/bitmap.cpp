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

    bool Bitmap::copyOf(const roaring_bitmap_t & source) noexcept {
      this->clear();
      if (roaring_bitmap_is_empty(&source)) {
        return true;
      }
      // roaring_bitmap_overwrite into a bitmap that owns nothing sizes the container array exactly, as a fresh copy
      // does; on failure it has freed what it built.
      if (roaring_bitmap_overwrite(&this->roaring, &source)) {
        return true;
      }
      this->zero();
      return false;
    }

  }  // namespace engine
}  // namespace bitmap32
