// The AVX2 validation routines.
#include "../validation.h"

#if BITMAP32_KERNELS_X86
#include <immintrin.h>

namespace bitmap32 {
  namespace kernels {

    namespace {

      // Nibble lookup with a byte shuffle, summed per 64-bit lane with a sum of absolute differences.
      __attribute__((target("avx2"))) uint32_t popcountAvx2(const unsigned char * words) {
        const __m256i lookup = _mm256_setr_epi8(
          0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        const __m256i low = _mm256_set1_epi8(0x0F);
        __m256i total = _mm256_setzero_si256();
        for (size_t i = 0; i < format::bitsetBytes; i += 128) {
          __m256i partial = _mm256_setzero_si256();
          for (size_t j = 0; j < 128; j += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(words + i + j));
            const __m256i lo = _mm256_shuffle_epi8(lookup, _mm256_and_si256(v, low));
            const __m256i hi = _mm256_shuffle_epi8(lookup, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
            partial = _mm256_add_epi8(partial, _mm256_add_epi8(lo, hi));  // at most 4 * 8 per byte
          }
          total = _mm256_add_epi64(total, _mm256_sad_epu8(partial, _mm256_setzero_si256()));
        }
        return static_cast<uint32_t>(_mm256_extract_epi64(total, 0) + _mm256_extract_epi64(total, 1) +
                                     _mm256_extract_epi64(total, 2) + _mm256_extract_epi64(total, 3));
      }

      // Compares each value with its successor, sixteen at a time. Unsigned order becomes signed order once the top
      // bit is flipped.
      __attribute__((target("avx2"))) bool isStrictlyIncreasingAvx2(const unsigned char * values, uint32_t count) {
        const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
        __m256i increasing = _mm256_set1_epi8(-1);
        uint32_t i = 0;
        for (; i + 17 <= count; i += 16) {
          const __m256i current =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + 2 * i)), flip);
          const __m256i next =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + 2 * i + 2)), flip);
          increasing = _mm256_and_si256(increasing, _mm256_cmpgt_epi16(next, current));
        }
        if (_mm256_movemask_epi8(increasing) != -1) {
          return false;
        }
        return isStrictlyIncreasingPortable(values + 2 * i, count - i);
      }

      // Eight runs at a time as 32-bit lanes (value in the low half, length in the high half), each compared with the
      // run after it; all quantities stay below 2^17, so signed lane compares are exact.
      __attribute__((target("avx2"))) void tallyRunsAvx2(const unsigned char * runs, uint32_t count, RunTally & tally) {
        const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
        const __m256i one = _mm256_set1_epi32(1);
        __m256i ends = _mm256_setzero_si256();
        __m256i ordered = _mm256_set1_epi32(-1);
        __m256i lengths = _mm256_setzero_si256();
        uint32_t i = 0;
        for (; i + 9 <= count; i += 8) {
          const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(runs + 4 * i));
          const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(runs + 4 * i + 4));
          const __m256i length = _mm256_srli_epi32(current, 16);
          const __m256i end = _mm256_add_epi32(_mm256_and_si256(current, lowHalf), length);
          ends = _mm256_or_si256(ends, end);
          ordered = _mm256_and_si256(
            ordered, _mm256_cmpgt_epi32(_mm256_and_si256(next, lowHalf), _mm256_add_epi32(end, one)));
          lengths = _mm256_add_epi32(lengths, length);  // at most 8192 x 65535 per lane: no wrap
        }
        uint32_t laneLengths[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(laneLengths), lengths);
        for (uint32_t lane : laneLengths) {
          tally.lengths += lane;
        }
        tally.bad |= static_cast<unsigned>(_mm256_movemask_epi8(_mm256_srli_epi32(ends, 16)) != 0);
        tally.bad |= static_cast<unsigned>(_mm256_movemask_epi8(ordered) != -1);
        // The pair (i - 1, i) was compared above; the rest is checked one by one.
        tallyRunsPortable(runs, i, count, tally);
      }

    }  // namespace

    const ValidationKernels avx2Validation = {popcountAvx2, isStrictlyIncreasingAvx2, tallyRunsAvx2};

  }  // namespace kernels
}  // namespace bitmap32

#endif
