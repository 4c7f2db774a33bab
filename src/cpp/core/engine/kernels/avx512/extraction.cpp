// The AVX-512 extraction routines: masked tails, bitset words by compress.
#include "../extraction.h"

#if BITMAP32_KERNELS_X86
#include <immintrin.h>

namespace bitmap32 {
  namespace engine {
    namespace extraction {

      using namespace internal;

      namespace {

        // The 256-bit masked load of the tail is what needs avx512bw and avx512vl. As in the AVX2
        // form, the low 16 bits of high have to be zero.
        __attribute__((target("avx512f,avx512bw,avx512vl"))) void widenAvx512(
          const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out) {
          const __m512i h = _mm512_set1_epi32(static_cast<int>(high));
          uint32_t i = 0;
          for (; i + 16 <= count; i += 16) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
            _mm512_storeu_si512(out + i, _mm512_or_si512(_mm512_maskz_cvtepu16_epi32(0xFFFF, v), h));
          }
          if (i < count) {
            // Between 1 and 15 values are left, so the shift stays in range and the mask is not
            // empty: with count 21, five are left and the mask is 0x1F. Masked-out places are
            // neither read from in nor changed in out.
            const __mmask16 m = static_cast<__mmask16>((1U << (count - i)) - 1);
            const __m256i v = _mm256_maskz_loadu_epi16(m, in + i);
            _mm512_mask_storeu_epi32(out + i, m, _mm512_or_si512(_mm512_maskz_cvtepu16_epi32(0xFFFF, v), h));
          }
        }

        __attribute__((target("avx512f,avx512bw,avx512vl"), flatten)) uint32_t arraysAvx512(
          const roaring_array_t & ra, int32_t & index, uint32_t * out, uint32_t room) {
          return arraysBody<widenAvx512>(ra, index, out, room);
        }

        __attribute__((target("avx512f"))) void sequenceAvx512(uint32_t first, uint32_t count, uint32_t * out) {
          __m512i v = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)),
            _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
          const __m512i sixteen = _mm512_set1_epi32(16);
          uint32_t i = 0;
          for (; i + 16 <= count; i += 16) {
            _mm512_storeu_si512(out + i, v);
            v = _mm512_add_epi32(v, sixteen);
          }
          // v already holds the values that belong at out + i, so the tail needs only a mask:
          // first 100 and count 20 leave 116 to 119.
          if (i < count) {
            _mm512_mask_storeu_epi32(out + i, static_cast<__mmask16>((1U << (count - i)) - 1), v);
          }
        }

        __attribute__((target("avx512f,popcnt"))) uint32_t bitsetWordsAvx512(
          const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room) {
          const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
          const __m512i sixteen = _mm512_set1_epi32(16);
          // Compressing into a copy of a zero vector the compiler cannot see through keeps each word's compresses
          // off the previous one's destination: on AMD Zen 4 a compress waits for its destination's old value even
          // in the zero-masked form (the bitset kernels do the same, see selectPositions there).
          __m512i fresh = _mm512_setzero_si512();
          // Emits no instruction, but its in-out operand makes the compiler assume that fresh may
          // have changed.
          __asm__("" : "+v"(fresh));
          uint32_t written = 0;
          uint32_t w = word;
          // Before the last quarter at most 48 values are written and its store covers 16 places,
          // so a word touches at most 64 places, which wordRoom must cover.
          for (; w < format::bitsetWords && room - written >= wordRoom; ++w) {
            const uint64_t bits = words[w];
            if (bits == 0) {
              continue;
            }
            __m512i base = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(high | (w << 6))), iota);
            for (int q = 0; q < 4; ++q) {
              // The cast keeps the low 16 bits of the shifted word, quarter q. Bit 17 of word 2
              // falls in quarter 1 as mask bit 1, where base holds 128 + 16 + 1 = 145, plus high.
              const __mmask16 m = static_cast<__mmask16>(bits >> (16 * q));
              // The full vector is stored; places past the selected values get zeros from fresh,
              // and the next store overwrites them because written advances by the bit count only.
              _mm512_storeu_si512(out + written, _mm512_mask_compress_epi32(fresh, m, base));
              written += static_cast<uint32_t>(__builtin_popcount(m));
              base = _mm512_add_epi32(base, sixteen);
            }
          }
          word = w;
          return written;
        }

      }  // namespace

      // The entries are positional and must keep the order used in avx2Kernels. The two packed
      // routines are the AVX2 ones, so this table also needs a CPU with AVX2.
      const Kernels avx512Kernels = {
        widenAvx512, sequenceAvx512, bitsetWordsAvx512, arraysAvx512, packed3Avx2, packed2Avx2};

    }  // namespace extraction
  }  // namespace engine
}  // namespace bitmap32

#endif
