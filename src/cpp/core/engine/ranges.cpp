// Range workarounds for faults of the library's range calls, each kept for the versions that have it.
#include "engine.h"

namespace bitmap32 {
  namespace engine {

    bool containsRange(const roaring_bitmap_t & bitmap, uint64_t start, uint64_t end) {
#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(0, 9, 8)
      // Before 0.9.8 roaring_bitmap_contains_range trusts that the container of the range's last value exists: when
      // it does not, it reads the container after it (a wrong true when that one is full) or the slot past the end
      // of the container array (an assertion failure that aborts the process in Debian's build). Both ends being
      // present rules that out, and a range whose ends are absent is not contained anyway.
      if (!roaring_bitmap_contains(&bitmap, static_cast<uint32_t>(start)) ||
          !roaring_bitmap_contains(&bitmap, static_cast<uint32_t>(end - 1))) {
        return false;
      }
#endif
      return roaring_bitmap_contains_range(&bitmap, start, end);
    }

    Bitmap fromRange(uint64_t start, uint64_t end, uint32_t step) {
      if (step >= 65536) {
        // The library's loop for steps of a whole container or more uses a 32-bit counter: it never ends for an end
        // of 4294967296 and wraps past 4294967295. Each term falls into its own container here, so this costs what
        // the library's loop would.
        Bitmap built;
        for (uint64_t value = start; value < end; value += step) {
          roaring_bitmap_add(built.get(), static_cast<uint32_t>(value));
        }
        return built;
      }
      Bitmap built(roaring_bitmap_from_range(start, end, step));
      keepKindRule(*built, start, end);
      return built;
    }

  }  // namespace engine
}  // namespace bitmap32
