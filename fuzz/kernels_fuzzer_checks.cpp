// The comparisons of the kernel fuzz target (see kernels_fuzzer.cpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "kernels_fuzzer.h"

namespace kernels_fuzzer {

  // Holds the bitset kernels and the redefined container routines to independent results, aborting
  // through expect at the first difference. runKernelLevels works on raw words: it builds the
  // expected words, count and values for each operation with the plain reference functions, then
  // runs each available level against them. runRoutines works on containers: it hands pairs of
  // functions, ours and the library's, to the compare helpers, which run both on separate outputs
  // or clones, compare the results and free them. The operands themselves stay unchanged, so a
  // caller can pass the same pair again in another order.
  uint32_t referenceCount(const uint64_t * w) {
    uint32_t n = 0;
    for (size_t i = 0; i < words; ++i) {
      n += static_cast<uint32_t>(__builtin_popcountll(w[i]));
    }
    return n;
  }

  namespace {

  // The pointer carries no kind of its own, so the flag must be the one the routine returned with
  // it; the wrong one would free the container as the other struct.
  void freeResult(void * c, bool isBitset) {
    if (c == nullptr) {
      return;
    }
    if (isBitset) {
      bitset_container_free(static_cast<bitset_container_t *>(c));
    } else {
      array_container_free(static_cast<array_container_t *>(c));
    }
  }

  /** The container keeps the kind rule and its cardinality field matches its values. */
  void expectWellFormed(const void * c, bool isBitset, const char * what) {
    // Null has to be ruled out before either branch reads a field.
    expect(c != nullptr, what);
    if (isBitset) {
      const auto * b = static_cast<const bitset_container_t *>(c);
      // The rule is strict: 4097 values may be a bitset, 4096 may not. A negative cardinality
      // fails the first test, so the cast to unsigned never sees one.
      expect(b->cardinality > 4096 && static_cast<uint32_t>(b->cardinality) == referenceCount(b->array), what);
      return;
    }
    const auto * a = static_cast<const array_container_t *>(c);
    expect(a->cardinality >= 0 && a->cardinality <= 4096 && a->cardinality <= a->capacity, what);
    // Starting at 1 lets empty and one-value arrays pass without a read, and the strict comparison
    // rejects duplicates as well as wrong order.
    for (int32_t i = 1; i < a->cardinality; ++i) {
      expect(a->array[i - 1] < a->array[i], what);
    }
  }

  // One flag describes both containers, so callers must know the kinds agree before calling.
  // Capacity is not compared, as two equal arrays may have been allocated differently.
  void expectSameContainer(const void * ours, const void * theirs, bool isBitset, const char * what) {
    if (isBitset) {
      const auto * a = static_cast<const bitset_container_t *>(ours);
      const auto * b = static_cast<const bitset_container_t *>(theirs);
      // This compares the stored fields, not a recount, so the routines without a cardinality must
      // leave the same field value as the library does.
      expect(a->cardinality == b->cardinality, what);
      expect(std::memcmp(a->array, b->array, words * sizeof(uint64_t)) == 0, what);
      return;
    }
    const auto * a = static_cast<const array_container_t *>(ours);
    const auto * b = static_cast<const array_container_t *>(theirs);
    // Equal cardinalities make the length of the comparison below valid for both arrays.
    expect(a->cardinality == b->cardinality, what);
    // An empty array may have no storage at all.
    expect(a->cardinality == 0 ||
             std::memcmp(a->array, b->array, static_cast<size_t>(a->cardinality) * sizeof(uint16_t)) == 0,
           what);
  }

    // And-not is the default case and the one operation where operand order matters: a = 1100 and
    // b = 1010 in binary give 0100.
    uint64_t referenceWord(int op, uint64_t a, uint64_t b) {
      switch (op) {
        case k::opAnd:
          return a & b;
        case k::opOr:
          return a | b;
        case k::opXor:
          return a ^ b;
        default:
          return a & ~b;
      }
    }

    /** The values of a bitset, in increasing order. */
    uint32_t referenceValues(const uint64_t * w, uint16_t * out) {
      // The buffer must have room for every set bit, up to 65536. Word 2, bit 3 becomes 2 * 64 + 3
      // = 131.
      uint32_t n = 0;
      for (uint32_t i = 0; i < words; ++i) {
        for (uint32_t bit = 0; bit < 64; ++bit) {
          if ((w[i] >> bit) & 1) {
            out[n++] = static_cast<uint16_t>(i * 64 + bit);
          }
        }
      }
      return n;
    }

    /**
     * Extraction into a buffer of exactly room values (the count, or more, as the callers pass), so that the
     * sanitizer sees any write past it.
     */
    template <typename Extract>
    void expectExtracted(const uint16_t * expected, uint32_t count, uint32_t room, Extract extract, const char * what) {
      // The array has no slack, not even for a room of 0. The count is checked first, and since
      // room is at least count, the comparison after it reads only inside the buffer.
      std::unique_ptr<uint16_t[]> out(new uint16_t[room]);
      expect(extract(out.get(), room) == count, what);
      expect(std::memcmp(out.get(), expected, count * sizeof(uint16_t)) == 0, what);
    }

    // The caller owns the copy and must free it or pass it to a routine that does.
    bitset_container_t * cloneOf(const bitset_container_t * c) {
      bitset_container_t * copy = bitset_container_clone(c);
      expect(copy != nullptr, "bitset allocation");
      return copy;
    }

    using Counted = int (*)(const bitset_container_t *, const bitset_container_t *, bitset_container_t *);
    using NewResult = bool (*)(const bitset_container_t *, const bitset_container_t *, void **);
    using InPlace = bool (*)(bitset_container_t *, const bitset_container_t *, void **);

    /** Into a fresh bitset and into a copy of a itself (the library's in-place union passes dst = src_1). */
    void compareCounted(Counted ours, Counted theirs, const bitset_container_t * a, const bitset_container_t * b,
                        const char * what) {
      bitset_container_t * x = bitset_container_create();
      bitset_container_t * y = bitset_container_create();
      expect(x != nullptr && y != nullptr, "bitset allocation");
      // The two calls may run in either order, which is harmless because each writes only its own
      // output.
      expect(ours(a, b, x) == theirs(a, b, y), what);
      expectSameContainer(x, y, true, what);
      bitset_container_free(x);
      bitset_container_free(y);
      // Each side needs its own clone, since the call overwrites its first operand. b stays the
      // original even when the caller passes the same container as a and b.
      x = cloneOf(a);
      y = cloneOf(a);
      expect(ours(x, b, x) == theirs(y, b, y), what);
      expectSameContainer(x, y, true, what);
      bitset_container_free(x);
      bitset_container_free(y);
    }

    void compareNew(NewResult ours, NewResult theirs, const bitset_container_t * a, const bitset_container_t * b,
                    const char * what) {
      // Starting from null means that a routine of ours that sets no result fails the null check
      // in expectWellFormed.
      void * x = nullptr;
      void * y = nullptr;
      const bool xBitset = ours(a, b, &x);
      const bool yBitset = theirs(a, b, &y);
      // The kinds must match before anything else, because xBitset alone then decides how both
      // pointers are cast.
      expect(xBitset == yBitset, what);
      expectWellFormed(x, xBitset, what);
      expectSameContainer(x, y, xBitset, what);
      freeResult(x, xBitset);
      freeResult(y, yBitset);
    }

    /**
     * On copies of a. consumes: the routine frees its first operand when the result is another container (in-place
     * andnot and xor); otherwise the caller does (in-place and). takesWords: when the result is an array, ours takes
     * over the operand's words for its values and leaves the operand without words; the caller's free of the
     * operand then frees only the struct.
     */
    void compareInPlace(InPlace ours, InPlace theirs, bool consumes, bool takesWords, const bitset_container_t * a,
                        const bitset_container_t * b, const char * what) {
      // Separate clones keep one routine's writes or frees from reaching the other's operand or
      // the caller's a.
      bitset_container_t * xIn = cloneOf(a);
      bitset_container_t * yIn = cloneOf(a);
      void * x = nullptr;
      void * y = nullptr;
      const bool xBitset = ours(xIn, b, &x);
      const bool yBitset = theirs(yIn, b, &y);
      expect(xBitset == yBitset, what);
      expectWellFormed(x, xBitset, what);
      expectSameContainer(x, y, xBitset, what);
      // A consuming routine may already have freed xIn here, so its words can only be looked at
      // when consumes is false.
      if (takesWords && !xBitset && !consumes) {
        expect(xIn->array == nullptr, what);
      }
      // A bitset result can be the operand itself. Freeing it here too would free it twice, as
      // freeResult releases the result below.
      if (!consumes && x != xIn) {
        bitset_container_free(xIn);
      }
      if (!consumes && y != yIn) {
        bitset_container_free(yIn);
      }
      freeResult(x, xBitset);
      freeResult(y, yBitset);
    }

  }  // namespace

  void runKernelLevels(const uint64_t * a, const uint64_t * b) {
    // Static storage keeps these buffers off the stack, but calls share them, so two calls must
    // not run at once.
    static uint64_t expected[words], out[words];
    static uint16_t values[65536];
    // One slot for each level listed in the loop below; a level added there needs a larger array
    // here.
    const k::BitsetKernels * levels[4];
    size_t levelCount = 0;
    for (k::KernelLevel level : {k::KernelLevel::portable, k::KernelLevel::popcnt, k::KernelLevel::avx2,
                                 k::KernelLevel::avx512}) {
      // A level this CPU lacks comes back as null and is skipped, so its instructions are never
      // run.
      if (const k::BitsetKernels * kernels = k::bitsetKernelsAt(level)) {
        levels[levelCount++] = kernels;
      }
    }
    const uint32_t countA = referenceCount(a);
    // Filled by the operation loop and read after it, where the and and and-not counts decide the
    // expected intersects and isSubset.
    uint32_t counts[k::operationCount];
    for (int op = 0; op < k::operationCount; ++op) {
      for (size_t i = 0; i < words; ++i) {
        expected[i] = referenceWord(op, a[i], b[i]);
      }
      const uint32_t count = counts[op] = referenceCount(expected);
      // Besides checking the two reference functions against each other, this call fills values,
      // which the extraction checks below compare with.
      expect(referenceValues(expected, values) == count, "reference values");
      for (size_t l = 0; l < levelCount; ++l) {
        const k::BitsetKernels * kernels = levels[l];
        expect(kernels->count[op](a, b) == count, "count");
        // Without the fill, out would still hold the right words from an earlier check, and a
        // kernel that skipped a word would pass.
        std::memset(out, 0x5A, sizeof(out));
        expect(kernels->combine[op](a, b, out) == count, "combine: cardinality");
        expect(std::memcmp(out, expected, sizeof(out)) == 0, "combine: words");
        std::memset(out, 0x5A, sizeof(out));
        // This variant writes the words without counting them, so its return value must be 0
        // whatever the result holds.
        expect(kernels->combineWords[op](a, b, out) == 0, "combineWords: return value");
        expect(std::memcmp(out, expected, sizeof(out)) == 0, "combineWords: words");
        // The output is now the first operand, so a kernel that stores a word before it has
        // finished reading it would give wrong results.
        std::memcpy(out, a, sizeof(out));
        expect(kernels->combine[op](out, b, out) == count, "combine in place: cardinality");
        expect(std::memcmp(out, expected, sizeof(out)) == 0, "combine in place: words");
        // Covers an array's limit, an exact fit and one too few. A count of 5000 gives 4096, 5000
        // and 4999, and only 5000 has its values compared. The test for 0 stops count - 1 from
        // wrapping to a huge allocation.
        for (uint32_t limit : {arrayMaxCardinality, count, count == 0 ? 0 : count - 1}) {
          // The kernel may write up to combineExtractSlack values beyond limit, so callers must
          // allocate that much extra.
          std::unique_ptr<uint16_t[]> to(new uint16_t[limit + k::combineExtractSlack]);
          std::memset(out, 0x5A, sizeof(out));
          expect(kernels->combineExtract[op](a, b, out, to.get(), limit) == count, "combineExtract: cardinality");
          expect(std::memcmp(out, expected, sizeof(out)) == 0, "combineExtract: words");
          // Above the limit the values are not compared, and reading count of them could pass the
          // end of the buffer. The words and the cardinality must be right either way.
          expect(count > limit || std::memcmp(to.get(), values, count * sizeof(uint16_t)) == 0, "combineExtract: values");
          std::memcpy(out, a, sizeof(out));
          expect(kernels->combineExtract[op](out, b, out, to.get(), limit) == count, "combineExtract in place");
          expect(std::memcmp(out, expected, sizeof(out)) == 0, "combineExtract in place: words");
          expect(count > limit || std::memcmp(to.get(), values, count * sizeof(uint16_t)) == 0,
                 "combineExtract in place: values");
        }
        // Room for exactly the count, for a few more, and for an array's largest count (as the in-place
        // intersection extracts into a bitset's words).
        const uint32_t rooms[] = {count, count + count % 67, count < arrayMaxCardinality ? arrayMaxCardinality : count};
        // A count of 100 gives rooms of 100, 133 and 4096; a count of 5000 gives 5000, 5042 and
        // 5000.
        for (uint32_t room : rooms) {
          expectExtracted(values, count, room,
                          [&](uint16_t * to, uint32_t r) { return kernels->extract[op](a, b, to, r); }, "extract");
          // Takes words that are already combined, so it is not chosen by operation and reads
          // expected instead of a and b.
          expectExtracted(values, count, room,
                          [&](uint16_t * to, uint32_t r) { return kernels->extractWords(expected, to, r); },
                          "extractWords");
        }
      }
    }
    for (size_t l = 0; l < levelCount; ++l) {
      expect(levels[l]->cardinality(a) == countA, "cardinality");
      // Two sets intersect exactly when their and has a value, and a is a subset of b exactly when
      // a and-not b has none: {1, 2} against {1, 2, 3} leaves 0.
      expect(levels[l]->intersects(a, b) == (counts[k::opAnd] != 0), "intersects");
      expect(levels[l]->isSubset(a, b) == (counts[k::opAndNot] == 0), "isSubset");
    }
  }

  void runRoutines(const bitset_container_t * a, const bitset_container_t * b) {
    compareCounted(bitmap32_own_bitset_container_or, bitset_container_or, a, b, "bitset_container_or");
    compareCounted(bitmap32_own_bitset_container_or_nocard, bitset_container_or_nocard, a, b, "or_nocard");
    compareCounted(bitmap32_own_bitset_container_xor_nocard, bitset_container_xor_nocard, a, b, "xor_nocard");
    // These four routines return a plain number or truth value, so there is no container to
    // compare or free.
    expect(bitmap32_own_bitset_container_and_justcard(a, b) == bitset_container_and_justcard(a, b), "and_justcard");
    expect(bitmap32_own_bitset_container_compute_cardinality(a) == bitset_container_compute_cardinality(a),
           "bitset_container_compute_cardinality");
    expect(bitmap32_own_bitset_container_intersect(a, b) == bitset_container_intersect(a, b),
           "bitset_container_intersect");
    expect(bitmap32_own_bitset_container_is_subset(a, b) == bitset_container_is_subset(a, b),
           "bitset_container_is_subset");

    compareNew(bitmap32_own_bitset_bitset_container_intersection, bitset_bitset_container_intersection, a, b,
               "bitset_bitset_container_intersection");
    compareNew(bitmap32_own_bitset_bitset_container_xor, bitset_bitset_container_xor, a, b,
               "bitset_bitset_container_xor");
    compareNew(bitmap32_own_bitset_bitset_container_andnot, bitset_bitset_container_andnot, a, b,
               "bitset_bitset_container_andnot");
    // The first flag says who frees the operand: here compareInPlace does, while the xor and
    // and-not below free it themselves when the result is another container.
    compareInPlace(bitmap32_own_bitset_bitset_container_intersection_inplace,
                   bitset_bitset_container_intersection_inplace, false, true, a, b,
                   "bitset_bitset_container_intersection_inplace");
    compareInPlace(bitmap32_own_bitset_bitset_container_ixor, bitset_bitset_container_ixor, true, true, a, b,
                   "bitset_bitset_container_ixor");
    compareInPlace(bitmap32_own_bitset_bitset_container_iandnot, bitset_bitset_container_iandnot, true, true, a, b,
                   "bitset_bitset_container_iandnot");

    // The input may hold more than 4096 values, so the result can break the array limit on
    // purpose. That is why expectWellFormed is not used and only cardinality and capacity are
    // checked.
    array_container_t * x = bitmap32_own_array_container_from_bitset(a);
    array_container_t * y = array_container_from_bitset(a);
    expect(x != nullptr && y != nullptr, "array_container_from_bitset");
    expect(x->cardinality == a->cardinality && x->cardinality <= x->capacity, "array_container_from_bitset");
    expectSameContainer(x, y, false, "array_container_from_bitset");
    array_container_free(x);
    array_container_free(y);
  }

}  // namespace kernels_fuzzer
