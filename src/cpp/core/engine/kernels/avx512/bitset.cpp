// The AVX-512 kernel level (F, BW, VPOPCNTDQ, VBMI2). Each function carries its own target attribute, so the file
// builds for the baseline instruction set and nothing in it runs unless the process's level (../levels.h) is this one.
#include "../bitset_words.h"

#if BITMAP32_KERNELS_X86
#include <immintrin.h>

namespace bitmap32 {
  namespace kernels {

    namespace {

#define BITMAP32_AVX512 __attribute__((target("avx512f,avx512bw,avx512vpopcntdq,avx512vbmi2,bmi2,popcnt")))

      template <int op>
      BITMAP32_AVX512 inline __m512i combineAvx512(__m512i a, __m512i b) {
        if constexpr (op == opAnd) {
          return _mm512_and_si512(a, b);
        } else if constexpr (op == opOr) {
          return _mm512_or_si512(a, b);
        } else if constexpr (op == opXor) {
          return _mm512_xor_si512(a, b);
        } else if constexpr (op == opAndNot) {
          return _mm512_maskz_andnot_epi64(0xFF, b, a);  // the zero-masked form: GCC warns on the plain one
        } else {
          return a;
        }
      }

      BITMAP32_AVX512 inline uint32_t sumLanesAvx512(__m512i counts) {
        uint64_t lanes[8];
        _mm512_storeu_si512(lanes, counts);
        uint64_t total = 0;
        for (uint64_t lane : lanes) {
          total += lane;
        }
        return static_cast<uint32_t>(total);
      }

      /** a op b, eight words at a time with two independent counts. */
      template <int op, bool store, bool counted>
      BITMAP32_AVX512 uint32_t combineLoopAvx512(const uint64_t * a, const uint64_t * b, uint64_t * out) {
        __m512i even = _mm512_setzero_si512();
        __m512i odd = _mm512_setzero_si512();
        for (size_t i = 0; i < bitsetWords; i += 16) {
          const __m512i w0 = combineAvx512<op>(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
          const __m512i w1 = combineAvx512<op>(_mm512_loadu_si512(a + i + 8), _mm512_loadu_si512(b + i + 8));
          if constexpr (store) {
            _mm512_storeu_si512(out + i, w0);
            _mm512_storeu_si512(out + i + 8, w1);
          }
          if constexpr (counted) {
            even = _mm512_add_epi64(even, _mm512_popcnt_epi64(w0));
            odd = _mm512_add_epi64(odd, _mm512_popcnt_epi64(w1));
          }
        }
        if constexpr (!counted) {
          return 0;
        }
        return sumLanesAvx512(_mm512_add_epi64(even, odd));
      }

      template <int op, bool counted>
      BITMAP32_AVX512 uint32_t combineAvx512Kernel(const uint64_t * a, const uint64_t * b, uint64_t * out) {
        return combineLoopAvx512<op, true, counted>(a, b, out);
      }

      template <int op>
      BITMAP32_AVX512 uint32_t countAvx512(const uint64_t * a, const uint64_t * b) {
        return combineLoopAvx512<op, false, true>(a, b, nullptr);
      }

      BITMAP32_AVX512 uint32_t cardinalityAvx512(const uint64_t * words) {
        return combineLoopAvx512<opFirst, false, true>(words, words, nullptr);
      }

      template <int op>
      BITMAP32_AVX512 bool anyAvx512(const uint64_t * a, const uint64_t * b) {
        for (size_t i = 0; i < bitsetWords; i += 16) {
          const __m512i any = _mm512_or_si512(combineAvx512<op>(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i)),
                                              combineAvx512<op>(_mm512_loadu_si512(a + i + 8), _mm512_loadu_si512(b + i + 8)));
          if (_mm512_test_epi64_mask(any, any) != 0) {
            return true;
          }
        }
        return false;
      }

      BITMAP32_AVX512 bool intersectsAvx512(const uint64_t * a, const uint64_t * b) { return anyAvx512<opAnd>(a, b); }
      BITMAP32_AVX512 bool isSubsetAvx512(const uint64_t * a, const uint64_t * b) {
        return !anyAvx512<opAndNot>(a, b);
      }

      alignas(64) const uint8_t bitPositions[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

      /**
       * The positions of the set bits of w, selected from 0..63 into the low bytes (a byte compress). The result is
       * merged into fresh, a zero vector the caller hides from the compiler: on AMD Zen 4 a compress waits for the
       * previous value of its destination even in the zero-masked form, so with one destination register every
       * word would wait for the one before; merging into a copy of a zero register (a renamed move) breaks that
       * chain. Measured on this kind of CPU, a dense intersection's extraction ran 1.7 to 1.9 times faster.
       */
      // The low lanes of a vector, in the zero-masked form: GCC 12 warns on the plain casts, and compiles both to nothing.
      BITMAP32_AVX512 inline __m128i lower128(__m512i v) { return _mm512_maskz_extracti32x4_epi32(0xF, v, 0); }
      BITMAP32_AVX512 inline __m256i lower256(__m512i v) { return _mm512_maskz_extracti64x4_epi64(0xFF, v, 0); }

      BITMAP32_AVX512 inline __m512i selectPositions(uint64_t w, __m512i positions, __m512i fresh) {
        return _mm512_mask_compress_epi8(fresh, _cvtu64_mask64(w), positions);
      }

      /** The count values selected from one word, widened and offset by base: 16 or 64 places written at out. */
      BITMAP32_AVX512 inline void storeWord(__m512i selected, uint32_t count, __m512i base, uint16_t * out) {
        if (__builtin_expect(count <= 16, 1)) {
          // The common case of sparse words, with a narrow store (wide unaligned stores cost more).
          _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                              _mm256_add_epi16(_mm256_cvtepu8_epi16(lower128(selected)),
                                               lower256(base)));
          return;
        }
        _mm512_storeu_si512(out, _mm512_add_epi16(_mm512_cvtepu8_epi16(lower256(selected)), base));
        if (count > 32) {
          const __m256i upper = _mm512_maskz_extracti64x4_epi64(0xFF, selected, 1);
          _mm512_storeu_si512(out + 32, _mm512_add_epi16(_mm512_cvtepu8_epi16(upper), base));
        }
      }

      /**
       * Each word's positions are widened to 16 bits and offset by the word's first value. While at least 64 places
       * per word are left, whole vectors are stored (the places past the word's count are overwritten by the next
       * word's); the last words are stored masked to their count, so that nothing is written at or past out + room.
       */
      template <int op>
      BITMAP32_AVX512 uint32_t extractAvx512(const uint64_t * a, const uint64_t * b, uint16_t * out, uint32_t room) {
        const __m512i positions = _mm512_load_si512(bitPositions);
        __m512i fresh = _mm512_setzero_si512();
        __asm__("" : "+v"(fresh));  // so that the compiler keeps the merging form (see selectPositions)
        const __m512i step = _mm512_set1_epi16(64);
        __m512i base = _mm512_setzero_si512();
        uint32_t written = 0;
        size_t i = 0;
        // Four words per step, their registers independent.
        for (; i < bitsetWords && written + 4 * 64 <= room; i += 4) {
#pragma GCC unroll 4
          for (size_t j = i; j < i + 4; ++j) {
            const uint64_t w = combineWord<op>(a[j], b[j]);
            const uint32_t count = static_cast<uint32_t>(_mm_popcnt_u64(w));
            storeWord(selectPositions(w, positions, fresh), count, base, out + written);
            written += count;
            base = _mm512_add_epi16(base, step);
          }
        }
        for (; i < bitsetWords && written + 64 <= room; ++i) {
          const uint64_t w = combineWord<op>(a[i], b[i]);
          const uint32_t count = static_cast<uint32_t>(_mm_popcnt_u64(w));
          storeWord(selectPositions(w, positions, fresh), count, base, out + written);
          written += count;
          base = _mm512_add_epi16(base, step);
        }
        for (; i < bitsetWords; ++i) {
          const uint64_t w = combineWord<op>(a[i], b[i]);
          if (w == 0) {
            base = _mm512_add_epi16(base, step);
            continue;
          }
          const __m512i selected = selectPositions(w, positions, fresh);
          const uint32_t count = static_cast<uint32_t>(_mm_popcnt_u64(w));
          const uint32_t low = count < 32 ? count : 32;
          _mm512_mask_storeu_epi16(out + written, _cvtu32_mask32(_bzhi_u32(0xFFFFFFFFu, low)),
                                   _mm512_add_epi16(_mm512_cvtepu8_epi16(lower256(selected)), base));
          if (count > 32) {
            const __m256i upper = _mm512_maskz_extracti64x4_epi64(0xFF, selected, 1);
            _mm512_mask_storeu_epi16(out + written + 32, _cvtu32_mask32(_bzhi_u32(0xFFFFFFFFu, count - 32)),
                                     _mm512_add_epi16(_mm512_cvtepu8_epi16(upper), base));
          }
          written += count;
          base = _mm512_add_epi16(base, step);
        }
        return written;
      }

      /**
       * words = a op b and, while the count is at most limit, its values, in one pass: the extraction's work overlaps
       * the reading of the operands (an in-place operand is often cold in the cache). Eight words at a time are
       * combined and stored, then extracted from the stored words; once past the limit only the count goes on. A
       * block starts with at most limit values written and adds at most 64 per word, so nothing is written past
       * out + limit + 512.
       */
      template <int op>
      BITMAP32_AVX512 uint32_t combineExtractAvx512(const uint64_t * a, const uint64_t * b, uint64_t * words,
                                                    uint16_t * out, uint32_t limit) {
        static_assert(combineExtractSlack >= 8 * 64, "a block of eight words writes at most 512 values");
        const __m512i positions = _mm512_load_si512(bitPositions);
        __m512i fresh = _mm512_setzero_si512();
        __asm__("" : "+v"(fresh));  // see selectPositions
        const __m512i step = _mm512_set1_epi16(64);
        __m512i base = _mm512_setzero_si512();
        uint32_t written = 0;
        size_t i = 0;
        for (; i < bitsetWords && written <= limit; i += 8) {
          _mm512_storeu_si512(words + i, combineAvx512<op>(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i)));
#pragma GCC unroll 8
          for (size_t j = i; j < i + 8; ++j) {
            const uint64_t w = words[j];
            const uint32_t count = static_cast<uint32_t>(_mm_popcnt_u64(w));
            storeWord(selectPositions(w, positions, fresh), count, base, out + written);
            written += count;
            base = _mm512_add_epi16(base, step);
          }
        }
        __m512i total = _mm512_setzero_si512();
        for (; i < bitsetWords; i += 8) {
          const __m512i w = combineAvx512<op>(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
          _mm512_storeu_si512(words + i, w);
          total = _mm512_add_epi64(total, _mm512_popcnt_epi64(w));
        }
        return written + sumLanesAvx512(total);
      }

      BITMAP32_AVX512 uint32_t extractWordsAvx512(const uint64_t * words, uint16_t * out, uint32_t room) {
        return extractAvx512<opFirst>(words, words, out, room);
      }

#undef BITMAP32_AVX512

    }  // namespace

    const BitsetKernels avx512Kernels = {
      "avx512",
      cardinalityAvx512,
      {combineAvx512Kernel<opAnd, true>, combineAvx512Kernel<opOr, true>, combineAvx512Kernel<opXor, true>,
       combineAvx512Kernel<opAndNot, true>},
      {combineAvx512Kernel<opAnd, false>, combineAvx512Kernel<opOr, false>, combineAvx512Kernel<opXor, false>,
       combineAvx512Kernel<opAndNot, false>},
      {countAvx512<opAnd>, countAvx512<opOr>, countAvx512<opXor>, countAvx512<opAndNot>},
      intersectsAvx512,
      isSubsetAvx512,
      {extractAvx512<opAnd>, extractAvx512<opOr>, extractAvx512<opXor>, extractAvx512<opAndNot>},
      extractWordsAvx512,
      {combineExtractAvx512<opAnd>, combineExtractAvx512<opOr>, combineExtractAvx512<opXor>,
       combineExtractAvx512<opAndNot>},
    };

  }  // namespace kernels
}  // namespace bitmap32

#endif
