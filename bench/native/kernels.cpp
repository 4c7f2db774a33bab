// Micro-benchmark: the addon's bitset kernels against the linked library's container routines, on the bitset pairs
// of the benchmark's data (random values at 24% density, so that an intersection holds about 3,700 values and
// becomes an array container) and on pairs whose results stay bitsets.
//
// Prints ns per call for each routine, the library's and ours, and the ratio (library ÷ ours), for every kernel level
// this CPU has. Build and run: node bench/native/build.js kernels
#include <roaring/roaring.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "../../src/cpp/core/engine/kernels/bitset.h"

extern "C" {
// Taking the type from the library's routine gives each own routine exactly the same signature, so
// one template can time either of them. If the library changes the signature, these declarations
// follow it, and a definition with C linkage has to follow too.
decltype(bitset_bitset_container_intersection) bitmap32_own_bitset_bitset_container_intersection;
decltype(bitset_bitset_container_intersection_inplace) bitmap32_own_bitset_bitset_container_intersection_inplace;
}

namespace {

  namespace k = bitmap32::kernels;

  // Advances the caller's state through the reference on each call, then mixes a copy of it, so
  // one seed yields one fixed sequence.
  uint64_t splitmix(uint64_t & state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Each of the 65536 possible values is kept when the low 16 bits of a fresh draw fall below
  // per65536, so 15700 gives a density of 15700 / 65536, about 24%. The seed is a by-value copy,
  // so the same arguments rebuild the same set on every run.
  bitset_container_t * randomBitset(uint64_t seed, uint32_t per65536) {
    bitset_container_t * b = bitset_container_create();
    for (uint32_t v = 0; v < 65536; ++v) {
      if ((splitmix(seed) & 0xFFFF) < per65536) {
        // One bit per value: 130 goes to word 2, bit 2. OR-ing bits in relies on the new container
        // starting with all words zero.
        b->array[v / 64] |= uint64_t{1} << (v % 64);
      }
    }
    // Setting bits directly leaves the stored cardinality stale, and later code reads that field,
    // both for printing and for deriving the complement's count.
    b->cardinality = bitset_container_compute_cardinality(b);
    return b;
  }

  // Volatile, so each call's result must really be stored and the compiler cannot drop the work
  // being timed.
  volatile uint64_t sink;

  /** Median-free but warm: the best of five batches, in ns per call. */
  template <typename F>
  double timeIt(F && f) {
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch) {
      const int calls = 2000;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < calls; ++i) {
        sink = sink + static_cast<uint64_t>(f());
      }
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      // Interruptions and cold caches only add time, so the smallest batch is the closest to the
      // routine's own cost.
      best = ns / calls < best ? ns / calls : best;
    }
    return best;
  }

  void row(const char * name, double library, double ours) {
    // The ratio comes from the unrounded times, so it can differ slightly from the two printed
    // columns. Above 1 means ours is faster.
    std::printf("| %s | %.0f | %.0f | %.1f× |\n", name, library, ours, library / ours);
  }

  void freeContainer(void * c, bool isBitset) {
    if (isBitset) {
      bitset_container_free(static_cast<bitset_container_t *>(c));
    } else {
      array_container_free(static_cast<array_container_t *>(c));
    }
  }

  // The routine allocates its result, and its return value tells which container type that is.
  // Allocation and freeing are therefore part of the measured time.
  template <typename Routine>
  uint64_t intersectWith(Routine routine, const bitset_container_t * a, const bitset_container_t * b) {
    void * out = nullptr;
    const bool isBitset = routine(a, b, &out);
    // An array result is read through the bitset type too: both structs begin with the
    // cardinality. It must be read before the container is freed.
    const uint64_t card = static_cast<uint64_t>(static_cast<const bitset_container_t *>(out)->cardinality);
    freeContainer(out, isBitset);
    return card;
  }

  /** In place on a fresh copy of a (the copy's cost is in both figures): the caller frees the operand when the
   * result is another container, as roaring_bitmap_and_inplace does. */
  template <typename Routine>
  uint64_t intersectInPlaceWith(Routine routine, const bitset_container_t * a, const bitset_container_t * b) {
    // The routine may overwrite its first operand, and a has to stay intact for the thousands of
    // calls that follow.
    bitset_container_t * copy = bitset_container_clone(a);
    void * out = nullptr;
    const bool isBitset = routine(copy, b, &out);
    const uint64_t card = static_cast<uint64_t>(static_cast<const bitset_container_t *>(out)->cardinality);
    // When the result stayed in the operand, out is copy itself and is freed once below; freeing
    // it here as well would be a double free.
    if (out != copy) {
      bitset_container_free(copy);
    }
    freeContainer(out, isBitset);
    return card;
  }

  void runLevel(const k::BitsetKernels & kr, const bitset_container_t * a, const bitset_container_t * b,
                const bitset_container_t * c) {
    // Destinations for the kernels, reused by each call so that no allocation enters their
    // figures. The second has room for all 65536 values a container can hold.
    static uint64_t out[k::bitsetWords];
    static uint16_t values[65536];
    std::printf("\n%s kernels (a, b: 24%% dense, %d and %d values; c: 90%% dense)\n\n", kr.name, a->cardinality,
                b->cardinality);
    std::printf("| routine | library ns | kernel ns | library ÷ kernel |\n|---|--:|--:|--:|\n");
    row("cardinality", timeIt([&] { return bitset_container_compute_cardinality(a); }),
        timeIt([&] { return kr.cardinality(a->array); }));
    bitset_container_t * dst = bitset_container_create();
    const char * names[] = {"and", "or", "xor", "andnot"};
    using Lib = int (*)(const bitset_container_t *, const bitset_container_t *, bitset_container_t *);
    using Card = int (*)(const bitset_container_t *, const bitset_container_t *);
    // These tables and the names are indexed by the same op as the kernels' own tables, so their
    // order must match the kernels' operation numbering; otherwise a row would compare two
    // different operations.
    const Lib counted[] = {bitset_container_and, bitset_container_or, bitset_container_xor, bitset_container_andnot};
    const Card justcard[] = {bitset_container_and_justcard, bitset_container_or_justcard,
                             bitset_container_xor_justcard, bitset_container_andnot_justcard};
    char label[64];
    for (int op = 0; op < k::operationCount; ++op) {
      std::snprintf(label, sizeof(label), "%s with cardinality, into a bitset", names[op]);
      row(label, timeIt([&] { return counted[op](a, b, dst); }), timeIt([&] { return kr.combine[op](a->array, b->array, out); }));
      std::snprintf(label, sizeof(label), "%s cardinality only", names[op]);
      row(label, timeIt([&] { return justcard[op](a, b); }), timeIt([&] { return kr.count[op](a->array, b->array); }));
    }
    bitset_container_t * aOrB = bitset_container_create();
    bitset_container_t * notA = bitset_container_create();
    bitset_container_or(a, b, aOrB);
    // The complement shares no value with a, so an intersection test finds no early hit and must
    // go through all the words.
    for (size_t i = 0; i < k::bitsetWords; ++i) {
      notA->array[i] = ~a->array[i];
    }
    notA->cardinality = 65536 - a->cardinality;
    // About 15700 × 59000 / 65536 ≈ 14,100 values are common, some 14 per 64-bit word, so a test
    // that stops at the first hit ends almost at once.
    row("intersect (a, c): common values early", timeIt([&] { return bitset_container_intersect(a, c); }),
        timeIt([&] { return kr.intersects(a->array, c->array); }));
    row("intersect (a, not a): none, every word read", timeIt([&] { return bitset_container_intersect(a, notA); }),
        timeIt([&] { return kr.intersects(a->array, notA->array); }));
    row("is_subset (a, a∨b): true, every word read", timeIt([&] { return bitset_container_is_subset(a, aOrB); }),
        timeIt([&] { return kr.isSubset(a->array, aOrB->array); }));
    bitset_container_free(aOrB);
    bitset_container_free(notA);
    array_container_t * small = array_container_create_given_capacity(65536);
    // Counted outside the timed lambdas: the kernel needs the number of values as an argument, and
    // the row measures extraction alone.
    const uint32_t andCount = kr.count[k::opAnd](a->array, b->array);
    // The library's last argument is a base added to each extracted value; 0 leaves the values as
    // they are.
    row("extract a∧b into an array (values only)",
        timeIt([&] { return bitset_extract_intersection_setbits_uint16(a->array, b->array, k::bitsetWords, small->array, 0); }),
        timeIt([&] { return kr.extract[k::opAnd](a->array, b->array, values, andCount); }));
    std::printf("(a∧b holds %u values)\n", andCount);
    bitset_container_free(dst);
    array_container_free(small);
  }

}  // namespace

int main() {
  // Different seeds make a and b independent, so they share about 15700 × 15700 / 65536 ≈ 3,760
  // values, under the 4096 limit of an array container. With c the overlap is well above it, so
  // that result stays a bitset.
  bitset_container_t * a = randomBitset(1, 15700);
  bitset_container_t * b = randomBitset(2, 15700);
  bitset_container_t * c = randomBitset(3, 59000);
  for (k::KernelLevel level : {k::KernelLevel::avx512, k::KernelLevel::avx2, k::KernelLevel::popcnt,
                               k::KernelLevel::portable}) {
    // A null pointer means the level cannot be used here, and its table is skipped.
    if (const k::BitsetKernels * kr = k::bitsetKernelsAt(level)) {
      runLevel(*kr, a, b, c);
    }
  }
  std::printf("\nWhole routines with allocation (the chosen level, %s)\n\n", k::bitsetKernels().name);
  std::printf("| routine | library ns | ours ns | library ÷ ours |\n|---|--:|--:|--:|\n");
  row("bitset_bitset_container_intersection (a, b): array result",
      timeIt([&] { return intersectWith(bitset_bitset_container_intersection, a, b); }),
      timeIt([&] { return intersectWith(bitmap32_own_bitset_bitset_container_intersection, a, b); }));
  row("bitset_bitset_container_intersection (a, c): bitset result",
      timeIt([&] { return intersectWith(bitset_bitset_container_intersection, a, c); }),
      timeIt([&] { return intersectWith(bitmap32_own_bitset_bitset_container_intersection, a, c); }));
  // The result is an array, so it cannot live in the copied bitset: this row also pays for freeing
  // that copy.
  row("bitset_bitset_container_intersection_inplace (copy of a, b): array result",
      timeIt([&] { return intersectInPlaceWith(bitset_bitset_container_intersection_inplace, a, b); }),
      timeIt([&] { return intersectInPlaceWith(bitmap32_own_bitset_bitset_container_intersection_inplace, a, b); }));
  bitset_container_free(a);
  bitset_container_free(b);
  bitset_container_free(c);
  return 0;
}
