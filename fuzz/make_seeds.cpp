// Writes the fuzz target's seed corpus: bitmaps of every container kind, serialized by the module's own writer in
// the portable form and in the native form (both kinds).
//   make_seeds <directory>
#include <roaring/roaring.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../src/cpp/core/bitmap64/codec.h"
#include "../src/cpp/core/bitmap_codec.h"

namespace {

  using BitmapPtr = bitmap32::engine::Bitmap;

  // Builds a fixed list of 32-bit bitmaps chosen to cover the container kinds, then writes each
  // one in two serialized forms, with its name as the start of the file name. The same list then
  // feeds a 64-bit image, next to another made of boundary values. For each image the size is
  // computed first, a buffer of that size is filled, and writeFile stores it. The first failed
  // write ends the program with status 1.
  struct Seed {
    const char * name;
    BitmapPtr bitmap;
  };

  BitmapPtr fromValues(std::initializer_list<uint32_t> values) {
    BitmapPtr bitmap(roaring_bitmap_create());
    for (uint32_t value : values) {
      roaring_bitmap_add(bitmap.get(), value);
    }
    return bitmap;
  }

  // The end is excluded and step must not be 0.
  BitmapPtr fromStep(uint32_t start, uint32_t end, uint32_t step) {
    BitmapPtr bitmap(roaring_bitmap_create());
    // The counter has 64 bits because the last step may pass 32: in the "spread" seed the value
    // after the 256th is 4295070464, which would wrap to a small number and keep the loop going.
    for (uint64_t value = start; value < end; value += step) {
      roaring_bitmap_add(bitmap.get(), static_cast<uint32_t>(value));
    }
    return bitmap;
  }

  // Uses every third container and leaves 7 values between runs, so that they don't merge. runs(2,
  // 3, 40) starts runs at 0, 47 and 94 in containers 0 and 3. The runs of one container must fit
  // in its 65536 values.
  BitmapPtr runs(uint32_t containers, uint32_t runsPerContainer, uint32_t runLength) {
    BitmapPtr bitmap(roaring_bitmap_create());
    for (uint32_t c = 0; c < containers; ++c) {
      for (uint32_t r = 0; r < runsPerContainer; ++r) {
        const uint64_t start = (uint64_t{c} * 3 << 16) + r * (runLength + 7);
        roaring_bitmap_add_range_closed(bitmap.get(), static_cast<uint32_t>(start),
          static_cast<uint32_t>(start + runLength - 1));
      }
    }
    // Adding ranges does not by itself guarantee run containers; this converts those that are
    // smaller as runs.
    roaring_bitmap_run_optimize(bitmap.get());
    return bitmap;
  }

  bool writeFile(const std::string & path, const std::vector<unsigned char> & bytes) {
    std::FILE * file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may only fail to reach the disk then.
    return std::fclose(file) == 0 && ok;
  }

}  // namespace

int main(int argc, char ** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <directory>\n");
    return 2;
  }
  const std::string directory = argv[1];

  std::vector<Seed> seeds;
  seeds.push_back({"empty", BitmapPtr(roaring_bitmap_create())});
  seeds.push_back({"one-array", fromValues({1, 2, 3, 1000, 65535})});
  seeds.push_back({"arrays", fromValues({0, 5, 65536, 65540, 1u << 20, 0xFFFFFFFF})});
  // Every third value gives 21846 in one container, well over the 4096 an array may hold.
  seeds.push_back({"bitset", fromStep(0, 65536, 3)});
  // Has the same values as "run-full", but without the run_optimize call that runs makes.
  seeds.push_back({"bitset-full", fromStep(0, 65536, 1)});
  seeds.push_back({"run-few", runs(2, 3, 40)});          // run format with fewer than 4 containers: no offsets
  seeds.push_back({"run-many", runs(6, 2, 100)});        // run format with offsets
  seeds.push_back({"run-full", runs(1, 1, 65536)});
  seeds.push_back({"run-long", runs(3, 150, 5)});        // long run containers: the vectorised checks' main loops
  // About 1771 values in each of three containers, long but still under the array limit.
  seeds.push_back({"array-long", fromStep(0, 3 << 16, 37)});
  {
    // Array, bitset and run containers side by side.
    BitmapPtr mixed = fromStep(0, 65536, 2);
    // 1000 consecutive values in container 2; the single values below fall in containers 4 and 6.
    roaring_bitmap_add_range_closed(mixed.get(), 1u << 17, (1u << 17) + 999);
    for (uint32_t v : {300000u, 300007u, 400000u}) {
      roaring_bitmap_add(mixed.get(), v);
    }
    roaring_bitmap_run_optimize(mixed.get());
    seeds.push_back({"mixed", std::move(mixed)});
  }
  seeds.push_back({"single", fromValues({7})});
  seeds.push_back({"spread", fromStep(0, 0xFFFFFFFF, 0x01000193)});

  int written = 0;
  for (const Seed & seed : seeds) {
    for (bool portable : {true, false}) {
      // The layout gives the exact byte count and, for the native form, which of the two kinds the
      // file name shows.
      const bitmap32::SerializedLayout layout = bitmap32::layoutOf(*seed.bitmap, portable);
      std::vector<unsigned char> bytes(layout.bytes);
      bitmap32::writeSerialized(*seed.bitmap, layout, bytes.data());
      const char * form = portable ? "portable" : (layout.arrayKind ? "native1" : "native2");
      if (!writeFile(directory + "/" + seed.name + "-" + form, bytes)) {
        std::fprintf(stderr, "make_seeds: cannot write into %s\n", directory.c_str());
        return 1;
      }
      ++written;
    }
  }
  // 64-bit images: buckets of each kind, and one where a bucket of every seed above sits under its own high half.
  {
    bitmap64::Buckets wide;
    // Both ends of high half 0, the start of the next, the two sides of 2^53 and the largest
    // value.
    const uint64_t values[] = {0, 0xFFFFFFFF, uint64_t{1} << 32, (uint64_t{1} << 53) - 1, uint64_t{1} << 53, UINT64_MAX};
    wide.addMany(values, sizeof(values) / sizeof(values[0]));
    // 70000 is more than one container's 65536 values, so the range crosses into a second
    // container.
    wide.addRange(uint64_t{5} << 32, (uint64_t{5} << 32) + 70000);
    wide.runOptimize();
    bitmap64::Buckets each;
    // Goes 1, 4, 13, 40 and so on, which gives each seed a different high half with gaps between
    // them; the 13 seeds end at 797161, far from overflow.
    uint32_t high = 1;
    for (const Seed & seed : seeds) {
      // The library writes as many values as the cardinality, so the vector must have that size
      // beforehand. The empty seed gives an empty one and adds nothing.
      std::vector<uint32_t> lows(static_cast<size_t>(roaring_bitmap_get_cardinality(seed.bitmap.get())));
      roaring_bitmap_to_uint32_array(seed.bitmap.get(), lows.data());
      std::vector<uint64_t> joined;
      for (uint32_t low : lows) {
        joined.push_back(bitmap64::join(high, low));
      }
      each.addMany(joined.data(), joined.size());
      high = high * 3 + 1;
    }
    each.runOptimize();
    const bitmap64::Buckets * images[] = {&wide, &each};
    const char * names[] = {"bitmap64-edges", "bitmap64-every-kind"};
    // images and names are matched by index, and the bound must follow their length.
    for (int k = 0; k < 2; ++k) {
      std::vector<unsigned char> bytes(bitmap64::serializedSize(*images[k]));
      bitmap64::serialize(*images[k], bytes.data());
      if (!writeFile(directory + "/" + names[k], bytes)) {
        std::fprintf(stderr, "make_seeds: cannot write into %s\n", directory.c_str());
        return 1;
      }
      ++written;
    }
  }
  // A full run counts 28 files: 13 seeds in two forms and the two 64-bit images.
  std::printf("make_seeds: %d seeds in %s\n", written, directory.c_str());
  return 0;
}
