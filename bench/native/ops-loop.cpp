// The C++ side of bench/instructions.js: one library call ITERATIONS times on two bitmaps of N values drawn as
// bench/lib/ops-loop.js draws them, each result kept in a ring of 1000 (as the JavaScript loop keeps its results)
// and freed when its slot is taken again. Run under callgrind; it prints nothing.
//   ops-loop OP ITERATIONS [N]    OP: and, or, xor, andNot, clone, toUint32Array, andSmall
#include <roaring/roaring.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"

namespace {

  using Bitmap = bitmap32::engine::Bitmap;

  /** Each value of [0, 2n) with probability one half, from a linear congruential stream (as ops-loop.js). */
  Bitmap half(int n, uint32_t seed) {
    std::vector<uint32_t> values;
    for (int i = 0; i < 2 * n; i++) {
      seed = seed * 1103515245U + 12345U;
      if (seed & 0x10000U) values.push_back(static_cast<uint32_t>(i));
    }
    Bitmap bitmap(roaring_bitmap_create());
    bitmap32::engine::addValues(*bitmap, values.data(), values.size());
    return bitmap;
  }

  using BinaryOp = roaring_bitmap_t * (*)(const roaring_bitmap_t *, const roaring_bitmap_t *);

  BinaryOp binaryOp(const char * op) {
    if (std::strcmp(op, "and") == 0 || std::strcmp(op, "andSmall") == 0) return roaring_bitmap_and;
    if (std::strcmp(op, "or") == 0) return roaring_bitmap_or;
    if (std::strcmp(op, "xor") == 0) return roaring_bitmap_xor;
    if (std::strcmp(op, "andNot") == 0) return roaring_bitmap_andnot;
    return nullptr;
  }

}  // namespace

int main(int argc, char ** argv) {
  if (argc < 3) return 2;
  const char * op = argv[1];
  const int iterations = std::atoi(argv[2]);
  const int n = argc > 3 ? std::atoi(argv[3]) : 10000;
  const bool small = std::strcmp(op, "andSmall") == 0;
  Bitmap a = small ? Bitmap(roaring_bitmap_of(3, 1, 2, 3)) : half(n, 1);
  Bitmap b = small ? Bitmap(roaring_bitmap_of(3, 1, 2, 3)) : half(n, 2);
  const BinaryOp binary = binaryOp(op);
  const bool clone = std::strcmp(op, "clone") == 0;
  const bool toArray = std::strcmp(op, "toUint32Array") == 0;
  if (binary == nullptr && !clone && !toArray) return 2;

  std::vector<Bitmap> ring(1000);
  std::vector<std::unique_ptr<uint32_t[], void (*)(void *)>> arrays;
  for (int i = 0; i < 1000; i++) arrays.emplace_back(nullptr, std::free);
  uint64_t written = 0;
  for (int i = 0; i < iterations; i++) {
    const int slot = i % 1000;
    if (binary != nullptr) {
      ring[slot] = Bitmap(binary(a.get(), b.get()));
    } else if (clone) {
      ring[slot] = Bitmap(roaring_bitmap_copy(a.get()));
    } else {
      // As the module: the count, a fresh block, the values.
      const uint64_t count = roaring_bitmap_get_cardinality(a.get());
      arrays[slot].reset(static_cast<uint32_t *>(std::malloc(count * 4 + 4)));
      written += bitmap32::engine::writeAllValues(*a, arrays[slot].get(), count);
    }
  }
  return written == 1 ? 1 : 0;
}
