// The AVX-512 validation routines: masked loads for the last, partial blocks instead of scalar tails.
#include "../validation.h"

#if BITMAP32_KERNELS_X86
#include <immintrin.h>

namespace bitmap32 {
  namespace kernels {

    namespace {

      __attribute__((target("avx512f,avx512vpopcntdq"))) uint32_t popcountAvx512(const unsigned char * words) {
        __m512i a = _mm512_setzero_si512();
        __m512i b = _mm512_setzero_si512();
        for (size_t i = 0; i < format::bitsetBytes; i += 128) {
          a = _mm512_add_epi64(a, _mm512_popcnt_epi64(_mm512_loadu_si512(words + i)));
          b = _mm512_add_epi64(b, _mm512_popcnt_epi64(_mm512_loadu_si512(words + i + 64)));
        }
        uint64_t lanes[8];
        _mm512_storeu_si512(lanes, _mm512_add_epi64(a, b));
        uint64_t total = 0;
        for (uint64_t lane : lanes) {
          total += lane;
        }
        return static_cast<uint32_t>(total);
      }
      // Thirty-two at a time; the last, partial block is read with a masked load, which touches no byte outside the
      // mask, instead of a scalar tail.
      __attribute__((target("avx512f,avx512bw"))) bool isStrictlyIncreasingAvx512(
        const unsigned char * values, uint32_t count) {
        __mmask32 decreasing = 0;
        for (uint32_t i = 0; i < count; i += 32) {
          const uint32_t left = count - i;
          const __mmask32 present = left >= 32 ? 0xFFFFFFFFu : (1u << left) - 1;
          const __mmask32 hasNext = left > 32 ? 0xFFFFFFFFu : present >> 1;
          const __m512i current = _mm512_maskz_loadu_epi16(present, values + 2 * i);
          const __m512i next = _mm512_maskz_loadu_epi16(hasNext, values + 2 * i + 2);
          decreasing |= _mm512_mask_cmple_epu16_mask(hasNext, next, current);
        }
        return decreasing == 0;
      }
      // The same with sixteen runs at a time, the last, partial block read with masked loads (no scalar tail).
      __attribute__((target("avx512f"))) void tallyRunsAvx512(
        const unsigned char * runs, uint32_t count, RunTally & tally) {
        const __m512i lowHalf = _mm512_set1_epi32(0xFFFF);
        const __m512i one = _mm512_set1_epi32(1);
        __m512i ends = _mm512_setzero_si512();
        __m512i lengths = _mm512_setzero_si512();
        __mmask16 disordered = 0;
        for (uint32_t i = 0; i < count; i += 16) {
          const uint32_t left = count - i;
          const __mmask16 present = static_cast<__mmask16>(left >= 16 ? 0xFFFFu : (1u << left) - 1);
          const __mmask16 hasNext = static_cast<__mmask16>(left > 16 ? 0xFFFFu : present >> 1);
          const __m512i current = _mm512_maskz_loadu_epi32(present, runs + 4 * i);
          const __m512i next = _mm512_maskz_loadu_epi32(hasNext, runs + 4 * i + 4);
          const __m512i length = _mm512_maskz_srli_epi32(0xFFFF, current, 16);
          const __m512i end = _mm512_add_epi32(_mm512_and_si512(current, lowHalf), length);
          ends = _mm512_or_si512(ends, end);
          disordered |= _mm512_mask_cmple_epi32_mask(
            hasNext, _mm512_and_si512(next, lowHalf), _mm512_add_epi32(end, one));
          lengths = _mm512_add_epi32(lengths, length);  // at most 4096 x 65535 per lane: no wrap
        }
        uint32_t laneLengths[16];
        _mm512_storeu_si512(laneLengths, lengths);
        for (uint32_t lane : laneLengths) {
          tally.lengths += lane;
        }
        tally.bad |= static_cast<unsigned>(_mm512_test_epi32_mask(ends, _mm512_set1_epi32(~0xFFFF)) != 0);
        tally.bad |= static_cast<unsigned>(disordered != 0);
      }

    }  // namespace

    const ValidationKernels avx512Validation = {popcountAvx512, isStrictlyIncreasingAvx512, tallyRunsAvx512};

  }  // namespace kernels
}  // namespace bitmap32

#endif
