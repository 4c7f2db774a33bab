// CRoaring's frozen form (roaring_bitmap_frozen_serialize / roaring_bitmap_frozen_view) against the module's view
// of the portable form, for 1,000 images of 1M values in each of three shapes, all in memory: the time to open all
// 1,000 (frozen_view builds a bitmap over each image; the module's view walks each header), and the time the
// module's first read adds (the containers' check and the structs). The frozen form checks nothing; a view of it
// that checked its containers as strictly would pay that same check. Prints a markdown table.
//
//   node bench/native/build.js frozen-form
#include <roaring/roaring.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/frozen.h"

namespace {

  constexpr int images = 1000;

  double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }

  roaring_bitmap_t * shape(int which, int i) {
    roaring_bitmap_t * bitmap = roaring_bitmap_create();
    switch (which) {
      case 0:
        roaring_bitmap_add_range(bitmap, static_cast<uint64_t>(i) * 4099, static_cast<uint64_t>(i) * 4099 + 1000000);
        roaring_bitmap_run_optimize(bitmap);
        break;
      case 1:
        for (uint32_t v = 0; v < 1000000; ++v) roaring_bitmap_add(bitmap, static_cast<uint32_t>(i) * 2 + 2 * v);
        break;
      default:
        for (uint32_t v = 0; v < 1000000; ++v) roaring_bitmap_add(bitmap, static_cast<uint32_t>(i) + 17 * v);
        break;
    }
    return bitmap;
  }

  /** Memory aligned for the frozen form (32 bytes), freed with free(). */
  struct Aligned {
    void operator()(char * p) const { std::free(p); }
  };

}  // namespace

int main() {
  const char * names[] = {"runs", "bitsets", "arrays"};
  std::printf("CRoaring %d.%d.%d, %d images of 1M values, in memory\n\n", static_cast<int>(ROARING_VERSION_MAJOR),
    static_cast<int>(ROARING_VERSION_MINOR), static_cast<int>(ROARING_VERSION_REVISION), images);
  std::printf("| shape | frozen_view of all, ms | module's view of all (header walk), ms | its first read of all (check), ms |\n");
  std::printf("|---|---|---|---|\n");
  for (int which = 0; which < 3; ++which) {
    std::vector<size_t> frozenAt{0}, frozenBytes, portableAt{0};
    std::vector<roaring_bitmap_t *> bitmaps;
    for (int i = 0; i < images; ++i) {
      bitmaps.push_back(shape(which, i));
      // Each frozen image starts 32-byte aligned, as the form needs.
      frozenBytes.push_back(roaring_bitmap_frozen_size_in_bytes(bitmaps.back()));
      frozenAt.push_back(frozenAt.back() + ((frozenBytes.back() + 31) & ~size_t{31}));
      portableAt.push_back(portableAt.back() + roaring_bitmap_portable_size_in_bytes(bitmaps.back()));
    }
    std::unique_ptr<char, Aligned> frozen(static_cast<char *>(std::aligned_alloc(32, (frozenAt.back() + 31) & ~size_t{31})));
    std::unique_ptr<char, Aligned> portable(static_cast<char *>(std::aligned_alloc(32, (portableAt.back() + 31) & ~size_t{31})));
    for (int i = 0; i < images; ++i) {
      roaring_bitmap_frozen_serialize(bitmaps[i], frozen.get() + frozenAt[i]);
      roaring_bitmap_portable_serialize(bitmaps[i], portable.get() + portableAt[i]);
      roaring_bitmap_free(bitmaps[i]);
    }

    double frozenMs = 1e9, viewMs = 1e9, checkMs = 1e9;
    for (int round = 0; round < 7; ++round) {
      std::vector<const roaring_bitmap_t *> views(images);
      // frozen_view needs the exact length of each image, which the writer must keep beside it.
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < images; ++i) {
        views[i] = roaring_bitmap_frozen_view(frozen.get() + frozenAt[i], frozenBytes[i]);
        if (views[i] == nullptr) return 1;
      }
      frozenMs = std::min(frozenMs, msSince(start));
      for (const roaring_bitmap_t * view : views) roaring_bitmap_free(const_cast<roaring_bitmap_t *>(view));

      auto bytes = bitmap32::makeShared<bitmap32::engine::FrozenBytes>();
      std::vector<std::unique_ptr<bitmap32::engine::FrozenImage>> ours(images);
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < images; ++i) {
        size_t imageBytes = 0;
        ours[i] = bitmap32::engine::FrozenImage::open(bytes,
          reinterpret_cast<const unsigned char *>(portable.get()) + portableAt[i], portableAt[i + 1] - portableAt[i], imageBytes);
      }
      viewMs = std::min(viewMs, msSince(start));
      start = std::chrono::steady_clock::now();
      for (auto & view : ours) {
        if (!view->check()) return 1;
      }
      checkMs = std::min(checkMs, msSince(start));
    }
    std::printf("| %s | %.3f | %.3f | %.3f |\n", names[which], frozenMs, viewMs, checkMs);
  }
  return 0;
}
