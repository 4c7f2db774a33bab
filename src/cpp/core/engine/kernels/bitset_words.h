#pragma once
// Shared by the levels' bitset kernels: the word-level operations, and each level's set.

#include "../../popcount.h"
#include "bitset.h"

namespace bitmap32 {
  namespace kernels {

    /** Reads the first operand alone: extracting one bitset is extracting "a" of a pair. */
    constexpr int opFirst = operationCount;

    template <int op>
    inline uint64_t combineWord(uint64_t a, uint64_t b) {
      if constexpr (op == opAnd) {
        return a & b;
      } else if constexpr (op == opOr) {
        return a | b;
      } else if constexpr (op == opXor) {
        return a ^ b;
      } else if constexpr (op == opAndNot) {
        return a & ~b;
      } else {
        return a;
      }
    }

    /** Positions of the set bits one at a time: the method of the levels without a compress instruction. */
    template <int op>
    inline uint32_t extractScalar(const uint64_t * a, const uint64_t * b, uint16_t * out) {
      uint32_t n = 0;
      for (size_t i = 0; i < bitsetWords; ++i) {
        uint64_t w = combineWord<op>(a[i], b[i]);
        while (w != 0) {
          out[n++] = static_cast<uint16_t>(i * 64 + static_cast<unsigned>(__builtin_ctzll(w)));
          w &= w - 1;
        }
      }
      return n;
    }

    inline uint32_t extractWordsScalar(const uint64_t * words, uint16_t * out, uint32_t) {
      return extractScalar<opFirst>(words, words, out);
    }

    /** combineExtract as two passes over a level's own kernels, for the levels without a fused one. */
    template <CombineKernel combine, uint32_t (*extractWords)(const uint64_t *, uint16_t *, uint32_t)>
    uint32_t combineThenExtract(const uint64_t * a, const uint64_t * b, uint64_t * words, uint16_t * out,
                                uint32_t limit) {
      const uint32_t cardinality = combine(a, b, words);
      if (cardinality <= limit) {
        extractWords(words, out, cardinality);
      }
      return cardinality;
    }

    // The portable word loops, which the POPCNT level shares where it has nothing faster.

    template <int op, bool counted>
    uint32_t combinePortable(const uint64_t * a, const uint64_t * b, uint64_t * out) {
      uint32_t total = 0;
      for (size_t i = 0; i < bitsetWords; ++i) {
        const uint64_t w = combineWord<op>(a[i], b[i]);
        out[i] = w;
        if constexpr (counted) {
          total += popcountSoftware(w);
        }
      }
      return total;
    }

    /** Any word of a op b non-zero. Checked per block of eight words, so that an early hit ends the loop soon. */
    template <int op>
    bool anyPortable(const uint64_t * a, const uint64_t * b) {
      for (size_t i = 0; i < bitsetWords; i += 8) {
        uint64_t any = 0;
        for (size_t j = i; j < i + 8; ++j) {
          any |= combineWord<op>(a[j], b[j]);
        }
        if (any != 0) {
          return true;
        }
      }
      return false;
    }

    inline bool intersectsPortable(const uint64_t * a, const uint64_t * b) { return anyPortable<opAnd>(a, b); }
    inline bool isSubsetPortable(const uint64_t * a, const uint64_t * b) { return !anyPortable<opAndNot>(a, b); }

    template <int op>
    uint32_t extractPortable(const uint64_t * a, const uint64_t * b, uint16_t * out, uint32_t) {
      return extractScalar<op>(a, b, out);
    }

    extern const BitsetKernels portableKernels;
#if BITMAP32_KERNELS_X86
    extern const BitsetKernels popcntKernels;
    extern const BitsetKernels avx2Kernels;
    extern const BitsetKernels avx512Kernels;
#endif

  }  // namespace kernels
}  // namespace bitmap32
