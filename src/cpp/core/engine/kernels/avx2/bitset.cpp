// The AVX2 kernel level. Each function carries its own target attribute, so the file builds for the baseline
// instruction set and nothing in it runs unless the process's level (../levels.h) is this one.
#include "../bitset_words.h"

#if BITMAP32_KERNELS_X86
#include <immintrin.h>

namespace bitmap32 {
  namespace kernels {

    namespace {

// Every function here that uses AVX2 intrinsics needs this attribute, helpers included: in a
// baseline build the compiler refuses to inline the intrinsics into a function without it.
#define BITMAP32_AVX2 __attribute__((target("avx2,popcnt")))

      template <int op>
      BITMAP32_AVX2 inline __m256i combineAvx2(__m256i a, __m256i b) {
        if constexpr (op == opAnd) {
          return _mm256_and_si256(a, b);
        } else if constexpr (op == opOr) {
          return _mm256_or_si256(a, b);
        } else if constexpr (op == opXor) {
          return _mm256_xor_si256(a, b);
        } else if constexpr (op == opAndNot) {
          // The intrinsic complements its first operand, so the arguments are swapped to get a &
          // ~b: a = 1100 and b = 1010 give 0100.
          return _mm256_andnot_si256(b, a);
        } else {
          // Reached with opFirst, which ignores b and lets the one-bitset kernels share the
          // two-operand loop.
          return a;
        }
      }

      /** Bits per byte by a nibble lookup with a byte shuffle. */
      BITMAP32_AVX2 inline __m256i popcountBytesAvx2(__m256i v) {
        // The 16 counts appear twice because the shuffle looks up within each 128-bit half
        // separately.
        const __m256i lookup = _mm256_setr_epi8(
          0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        const __m256i low = _mm256_set1_epi8(0x0F);
        const __m256i lo = _mm256_shuffle_epi8(lookup, _mm256_and_si256(v, low));
        // The shift works on 16-bit units, so bits of the upper byte slide into the lower one; the
        // mask removes them. For the byte 0xB7, the low nibble 7 gives 3 and the high nibble B
        // gives 3, together 6.
        const __m256i hi = _mm256_shuffle_epi8(lookup, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
        return _mm256_add_epi8(lo, hi);
      }

      BITMAP32_AVX2 inline uint32_t sumLanesAvx2(__m256i total) {
        return static_cast<uint32_t>(_mm256_extract_epi64(total, 0) + _mm256_extract_epi64(total, 1) +
                                     _mm256_extract_epi64(total, 2) + _mm256_extract_epi64(total, 3));
      }

      // The unaligned load means callers need not align their words to 32 bytes.
      BITMAP32_AVX2 inline __m256i loadAvx2(const uint64_t * p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

      /** a op b in blocks of eight vectors whose byte counts (at most 8 * 8 each) are summed per block. */
      template <int op, bool store, bool counted>
      BITMAP32_AVX2 uint32_t combineLoopAvx2(const uint64_t * a, const uint64_t * b, uint64_t * out) {
        __m256i total = _mm256_setzero_si256();
        // A block is 32 words, eight vectors of four. The inner loop does not check the end
        // itself, so bitsetWords must be a multiple of 32.
        for (size_t i = 0; i < bitsetWords; i += 32) {
          __m256i bytes = _mm256_setzero_si256();
          for (size_t j = i; j < i + 32; j += 4) {
            const __m256i w = combineAvx2<op>(loadAvx2(a + j), loadAvx2(b + j));
            // Both inputs of a step are loaded before its result is stored, so out may be the same
            // array as a or b. Without store, out is not touched and may be null.
            if constexpr (store) {
              _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j), w);
            }
            if constexpr (counted) {
              bytes = _mm256_add_epi8(bytes, popcountBytesAvx2(w));
            }
          }
          if constexpr (counted) {
            // Widens the byte counts before they could overflow: each 64-bit lane receives the sum
            // of its eight bytes, at most 8 * 64 = 512, so a full block adds 4 * 512 = 2048, the
            // bits in 32 words.
            total = _mm256_add_epi64(total, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
          }
        }
        return counted ? sumLanesAvx2(total) : 0;
      }

      // With counted false the result is 0 whatever was written to out, so it must not be taken
      // for a cardinality.
      template <int op, bool counted>
      BITMAP32_AVX2 uint32_t combineAvx2Kernel(const uint64_t * a, const uint64_t * b, uint64_t * out) {
        return combineLoopAvx2<op, true, counted>(a, b, out);
      }

      template <int op>
      BITMAP32_AVX2 uint32_t countAvx2(const uint64_t * a, const uint64_t * b) {
        return combineLoopAvx2<op, false, true>(a, b, nullptr);
      }

      BITMAP32_AVX2 uint32_t cardinalityAvx2(const uint64_t * words) {
        return combineLoopAvx2<opFirst, false, true>(words, words, nullptr);
      }

      // Tells whether a op b has any bit set, testing once per 16 words and stopping at the first
      // block that has one. A lone bit in word 20 is found after 32 words.
      template <int op>
      BITMAP32_AVX2 bool anyAvx2(const uint64_t * a, const uint64_t * b) {
        for (size_t i = 0; i < bitsetWords; i += 16) {
          __m256i any = _mm256_setzero_si256();
          for (size_t j = i; j < i + 16; j += 4) {
            any = _mm256_or_si256(any, combineAvx2<op>(loadAvx2(a + j), loadAvx2(b + j)));
          }
          // testz gives 1 when the AND of its operands is zero; with the same vector twice, that
          // means no bit is set.
          if (!_mm256_testz_si256(any, any)) {
            return true;
          }
        }
        return false;
      }

      BITMAP32_AVX2 bool intersectsAvx2(const uint64_t * a, const uint64_t * b) { return anyAvx2<opAnd>(a, b); }
      // a is a subset of b exactly when a & ~b is empty, so an empty a passes against any b. With
      // b = {1, 2, 3}, a = {1, 4} leaves 4 and fails.
      BITMAP32_AVX2 bool isSubsetAvx2(const uint64_t * a, const uint64_t * b) { return !anyAvx2<opAndNot>(a, b); }

      // Extraction goes through the scalar routine at this level; the unnamed last parameter is
      // ignored and only keeps the signature the table expects.
      template <int op>
      BITMAP32_AVX2 uint32_t extractAvx2(const uint64_t * a, const uint64_t * b, uint16_t * out, uint32_t) {
        return extractScalar<op>(a, b, out);
      }

      BITMAP32_AVX2 uint32_t extractWordsAvx2(const uint64_t * words, uint16_t * out, uint32_t) {
        return extractScalar<opFirst>(words, words, out);
      }

#undef BITMAP32_AVX2

    }  // namespace

    // The initialisers are positional, and each group of four runs and, or, xor, and-not. Entries
    // within a group share one signature, so swapping two would still compile and quietly run the
    // wrong operation. The first group of combine kernels returns counts, the second returns 0.
    const BitsetKernels avx2Kernels = {
      "avx2",
      cardinalityAvx2,
      {combineAvx2Kernel<opAnd, true>, combineAvx2Kernel<opOr, true>, combineAvx2Kernel<opXor, true>,
       combineAvx2Kernel<opAndNot, true>},
      {combineAvx2Kernel<opAnd, false>, combineAvx2Kernel<opOr, false>, combineAvx2Kernel<opXor, false>,
       combineAvx2Kernel<opAndNot, false>},
      {countAvx2<opAnd>, countAvx2<opOr>, countAvx2<opXor>, countAvx2<opAndNot>},
      intersectsAvx2,
      isSubsetAvx2,
      {extractAvx2<opAnd>, extractAvx2<opOr>, extractAvx2<opXor>, extractAvx2<opAndNot>},
      extractWordsAvx2,
      {combineThenExtract<combineAvx2Kernel<opAnd, true>, extractWordsAvx2>,
       combineThenExtract<combineAvx2Kernel<opOr, true>, extractWordsAvx2>,
       combineThenExtract<combineAvx2Kernel<opXor, true>, extractWordsAvx2>,
       combineThenExtract<combineAvx2Kernel<opAndNot, true>, extractWordsAvx2>},
    };

  }  // namespace kernels
}  // namespace bitmap32

#endif
