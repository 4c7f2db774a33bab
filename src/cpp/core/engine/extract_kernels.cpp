/*
 * Holds the inner loops that turn containers into 32-bit values, in plain C++, AVX2 and AVX-512
 * forms, and kernelsFor, which hands out one matching set of them. The array and bitset loops take
 * only whole containers or whole words and report through a reference argument where they stopped,
 * leaving the remainder to the caller. The bitset loops of the vector levels store full vectors
 * and advance by the number of real values, so they need spare room past the values they keep.
 * Apart from a lookup table built once, the routines share no state.
 */
#include "extract_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Each vector routine names its instruction set in a target attribute, so the file builds without
// global flags for them; only the processor family has to be tested here.
#define BITMAP32_EXTRACT_X86 1
#endif

namespace bitmap32 {
  namespace engine {
    namespace extraction {

      using namespace internal;

      namespace {

        using Widen = void (*)(const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out);

        /**
         * The array-container loop of every level. Each level's own function flattens it, so that the level's widening
         * routine (which needs that level's instructions) is inlined into the loop: most sparse values pass here.
         */
        template <Widen widen>
        __attribute__((always_inline)) inline uint32_t arraysBody(
          const roaring_array_t & ra, int32_t & index, uint32_t * out, uint32_t room) {
          uint32_t written = 0;
          int32_t i = index;
          // A shared container has a typecode of its own and ends the loop too, so the cast below
          // meets only plain array containers.
          for (; i < ra.size && ra.typecodes[i] == arrayType; ++i) {
            prefetchAhead(ra, i);
            const auto & array = *static_cast<const array_container_t *>(ra.containers[i]);
            const uint32_t count = static_cast<uint32_t>(array.cardinality);
            // Containers are written whole or not at all. With 10 slots left and 12 values, index
            // stays on this container and the caller writes the part that fits. The subtraction
            // cannot wrap, because written never exceeds room.
            if (count > room - written) {
              break;
            }
            widen(array.array, count, static_cast<uint32_t>(ra.keys[i]) << 16, out + written);
            written += count;
          }
          index = i;
          return written;
        }

        // ---- plain ------------------------------------------------------------------------------------------------

        void widenPlain(const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out) {
          for (uint32_t i = 0; i < count; ++i) {
            out[i] = high | in[i];
          }
        }

        void sequencePlain(uint32_t first, uint32_t count, uint32_t * out) {
          for (uint32_t i = 0; i < count; ++i) {
            out[i] = first + i;
          }
        }

        __attribute__((flatten)) uint32_t arraysPlain(
          const roaring_array_t & ra, int32_t & index, uint32_t * out, uint32_t room) {
          return arraysBody<widenPlain>(ra, index, out, room);
        }

        uint32_t bitsetWordsPlain(
          const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room) {
          uint32_t written = 0;
          uint32_t w = word;
          // Room is checked once per word instead of once per value, so wordRoom must cover a word
          // with all 64 bits set. The word at the starting index is read from bit 0; a caller
          // resuming inside a word has to finish that one first.
          for (; w < format::bitsetWords && room - written >= wordRoom; ++w) {
            uint64_t bits = words[w];
            const uint32_t base = high | (w << 6);
            while (bits != 0) {
              out[written++] = base + static_cast<uint32_t>(__builtin_ctzll(bits));
              bits &= bits - 1;
            }
          }
          // Tells the caller the first word not read, which is format::bitsetWords when the
          // container is done.
          word = w;
          return written;
        }

#if BITMAP32_EXTRACT_X86
        // ---- AVX2 -------------------------------------------------------------------------------------------------

        /** For each byte, the positions of its set bits, packed to the front. */
        struct BytePositions {
          // Aligned to 32 bytes because the rows are read with an aligned load.
          alignas(32) uint32_t rows[256][8];
          BytePositions() : rows() {
            for (uint32_t b = 0; b < 256; ++b) {
              uint32_t n = 0;
              for (uint32_t bit = 0; bit < 8; ++bit) {
                if ((b >> bit) & 1) {
                  // Byte 0b00010010 gives the row 1, 4, 0, 0, 0, 0, 0, 0. The zeros after the
                  // positions are filler that the reader steps back over.
                  this->rows[b][n++] = bit;
                }
              }
            }
          }
        };

        const BytePositions & bytePositions() {
          // Built on the first call; the language makes this initialisation happen once even when
          // threads race to it.
          static const BytePositions table;
          return table;
        }

        __attribute__((target("avx2"))) void widenAvx2(
          const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out) {
          const __m256i h = _mm256_set1_epi32(static_cast<int>(high));
          uint32_t i = 0;
          for (; i + 8 <= count; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            // Zero extension leaves the upper 16 bits clear, so OR puts the container's key there
            // without a carry.
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_or_si256(_mm256_cvtepu16_epi32(v), h));
          }
          // The last 0 to 7 values go one by one, since a full vector would read past the array
          // and write past count, where the caller's buffer may end.
          for (; i < count; ++i) {
            out[i] = high | in[i];
          }
        }

        __attribute__((target("avx2"), flatten)) uint32_t arraysAvx2(
          const roaring_array_t & ra, int32_t & index, uint32_t * out, uint32_t room) {
          return arraysBody<widenAvx2>(ra, index, out, room);
        }

        __attribute__((target("avx2"))) void sequenceAvx2(uint32_t first, uint32_t count, uint32_t * out) {
          __m256i v =
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
          const __m256i eight = _mm256_set1_epi32(8);
          uint32_t i = 0;
          for (; i + 8 <= count; i += 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), v);
            // v holds the values for the next store, first + i onwards, so the loop needs no
            // multiplication or reload.
            v = _mm256_add_epi32(v, eight);
          }
          for (; i < count; ++i) {
            out[i] = first + i;
          }
        }

        __attribute__((target("avx2,popcnt"))) uint32_t bitsetWordsAvx2(
          const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room) {
          const BytePositions & table = bytePositions();
          uint32_t written = 0;
          uint32_t w = word;
          for (; w < format::bitsetWords && room - written >= wordRoom; ++w) {
            uint64_t bits = words[w];
            // An empty word adds no values, so its eight rounds are skipped.
            if (bits == 0) {
              continue;
            }
            __m256i base = _mm256_set1_epi32(static_cast<int>(high | (w << 6)));
            const __m256i eight = _mm256_set1_epi32(8);
            for (int b = 0; b < 8; ++b) {
              const uint32_t byte = static_cast<uint32_t>(bits & 0xFF);
              const __m256i positions = _mm256_load_si256(reinterpret_cast<const __m256i *>(table.rows[byte]));
              // Eight lanes are stored although only the byte's set bits count; the next store
              // overwrites the filler. In a full word the last store starts at slot 56 and ends at
              // slot 64, so it stays within 64 slots of where the word began.
              _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + written), _mm256_add_epi32(positions, base));
              written += static_cast<uint32_t>(__builtin_popcount(byte));
              // The next byte's positions lie eight higher. In word 1 with high 0 the base starts
              // at 64, and byte 1 uses 72, so its bits 0 and 2 give 72 and 74.
              base = _mm256_add_epi32(base, eight);
              bits >>= 8;
            }
          }
          word = w;
          return written;
        }

        // ---- AVX-512 ----------------------------------------------------------------------------------------------

        __attribute__((target("avx512f,avx512bw,avx512vl"))) void widenAvx512(
          const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out) {
          const __m512i h = _mm512_set1_epi32(static_cast<int>(high));
          uint32_t i = 0;
          for (; i + 16 <= count; i += 16) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
            _mm512_storeu_si512(out + i, _mm512_or_si512(_mm512_maskz_cvtepu16_epi32(0xFFFF, v), h));
          }
          if (i < count) {
            // One mask bit for each value left: 3 values give 0b111. Between 1 and 15 remain here,
            // so the shift stays in range.
            const __mmask16 m = static_cast<__mmask16>((1U << (count - i)) - 1);
            // The masked load does not touch elements beyond the mask, so the array may end at the
            // edge of readable memory; the masked store likewise leaves out unchanged past count.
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
          // v already holds the values that follow the last full store, so the tail only needs a
          // mask.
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
          __asm__("" : "+v"(fresh));
          uint32_t written = 0;
          uint32_t w = word;
          for (; w < format::bitsetWords && room - written >= wordRoom; ++w) {
            const uint64_t bits = words[w];
            if (bits == 0) {
              continue;
            }
            // Lane n holds the value of bit n of the current 16-bit quarter; adding sixteen moves
            // all lanes on to the next quarter.
            __m512i base = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(high | (w << 6))), iota);
            for (int q = 0; q < 4; ++q) {
              const __mmask16 m = static_cast<__mmask16>(bits >> (16 * q));
              // Compress moves the lanes whose bits are set to the front, in order. Quarter 1 of
              // word 0 with bits 0 and 15 set writes 16 and 31. The lanes behind them are zeros
              // that a later store overwrites or the caller ignores; the fourth store starts at
              // slot 48 at the latest and so ends within 64.
              _mm512_storeu_si512(out + written, _mm512_mask_compress_epi32(fresh, m, base));
              written += static_cast<uint32_t>(__builtin_popcount(m));
              base = _mm512_add_epi32(base, sixteen);
            }
          }
          word = w;
          return written;
        }
#endif

      }  // namespace

      // The level is taken as given, without asking the CPU, so the caller must pass one the
      // machine can run.
      Kernels kernelsFor(kernels::KernelLevel level) {
#if BITMAP32_EXTRACT_X86
        if (level == kernels::KernelLevel::avx512) {
          return {widenAvx512, sequenceAvx512, bitsetWordsAvx512, arraysAvx512};
        }
        if (level == kernels::KernelLevel::avx2) {
          return {widenAvx2, sequenceAvx2, bitsetWordsAvx2, arraysAvx2};
        }
#endif
        // Serves any level without its own set above, and every level on other processors.
        return {widenPlain, sequencePlain, bitsetWordsPlain, arraysPlain};
      }

    }  // namespace extraction
  }  // namespace engine
}  // namespace bitmap32
