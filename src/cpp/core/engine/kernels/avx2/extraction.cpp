// The AVX2 extraction routines: widening and runs with vector stores, bitset words by a per-byte table.
#include "../extraction.h"

#if BITMAP32_KERNELS_X86
#include <immintrin.h>

namespace bitmap32 {
  namespace engine {
    namespace extraction {

      using namespace internal;

      namespace {

        /** For each byte, the positions of its set bits, packed to the front. */
        struct BytePositions {
          // Each row is 32 bytes, exactly one vector, and the alignment is what the aligned load
          // in bitsetWordsAvx2 relies on.
          alignas(32) uint32_t rows[256][8];
          // Zeroes the table first, so places past a byte's last set bit hold 0. For 0x12 the row
          // starts 1, 4 and the other six places stay 0.
          BytePositions() : rows() {
            for (uint32_t b = 0; b < 256; ++b) {
              uint32_t n = 0;
              for (uint32_t bit = 0; bit < 8; ++bit) {
                if ((b >> bit) & 1) {
                  this->rows[b][n++] = bit;
                }
              }
            }
          }
        };

        // Built on the first call; initialization of a local static is thread-safe, so concurrent
        // first callers get one finished table.
        const BytePositions & bytePositions() {
          static const BytePositions table;
          return table;
        }

        // Joins high to each value with an OR, which equals an addition only while the low 16 bits
        // of high are zero: 0x30000 and 5 give 0x30005.
        __attribute__((target("avx2"))) void widenAvx2(
          const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out) {
          const __m256i h = _mm256_set1_epi32(static_cast<int>(high));
          uint32_t i = 0;
          // Only full blocks go through vectors, so nothing past count is read or written: with
          // count 11, one block and then three single values.
          for (; i + 8 <= count; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_or_si256(_mm256_cvtepu16_epi32(v), h));
          }
          for (; i < count; ++i) {
            out[i] = high | in[i];
          }
        }

        // flatten inlines the calls made in arraysBody where possible, so that shared loop is
        // compiled here for AVX2 together with widenAvx2.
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
            v = _mm256_add_epi32(v, eight);
          }
          for (; i < count; ++i) {
            out[i] = first + i;
          }
        }

        // Resumable: starts at word, stops when the words or the room run out, and leaves in word
        // the index of the first one not yet handled. The return value counts the values written
        // by this call alone.
        __attribute__((target("avx2,popcnt"))) uint32_t bitsetWordsAvx2(
          const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room) {
          const BytePositions & table = bytePositions();
          uint32_t written = 0;
          uint32_t w = word;
          // Room is tested once per word, so wordRoom must cover a whole word. At most 56 values
          // precede the last byte's store of eight places, so a word touches no more than 64
          // places from where it starts.
          for (; w < format::bitsetWords && room - written >= wordRoom; ++w) {
            uint64_t bits = words[w];
            if (bits == 0) {
              continue;
            }
            // Word w starts at value w * 64, so word 3 gives 192 plus high; base then moves on by
            // 8 per byte, even for a zero byte.
            __m256i base = _mm256_set1_epi32(static_cast<int>(high | (w << 6)));
            const __m256i eight = _mm256_set1_epi32(8);
            for (int b = 0; b < 8; ++b) {
              const uint32_t byte = static_cast<uint32_t>(bits & 0xFF);
              const __m256i positions = _mm256_load_si256(reinterpret_cast<const __m256i *>(table.rows[byte]));
              // Always stores eight places, but written advances only by the byte's bit count, so
              // the next store overwrites the surplus.
              _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + written), _mm256_add_epi32(positions, base));
              written += static_cast<uint32_t>(__builtin_popcount(byte));
              base = _mm256_add_epi32(base, eight);
              bits >>= 8;
            }
          }
          word = w;
          return written;
        }

      }  // namespace

      namespace {

        /** Eight values of 3 bytes: each 128-bit lane takes four of them to the low bytes of its four words. */
        __attribute__((target("avx2"))) inline void packed3StepAvx2(
          const unsigned char * lows, uint32_t i, uint32_t high, uint32_t * out) {
          // The shuffle works within each 128-bit lane, hence the same indexes twice; -1 clears
          // the top byte of each value, leaving it free for high.
          const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
            5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
          const unsigned char * at = lows + 3 * static_cast<size_t>(i);
          // The second load covers bytes 12 to 27 although only 24 are used, so 4 bytes past the
          // eight values must be readable.
          const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 12)), 1);
          const __m256i values = _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), _mm256_set1_epi32(static_cast<int>(high)));
          _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), values);
        }

        // Reads exactly the 16 bytes of its eight values, so unlike the 3-byte step it needs no
        // readable bytes after them.
        __attribute__((target("avx2"))) inline void packed2StepAvx2(
          const unsigned char * lows, uint32_t i, uint32_t high, uint32_t * out) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lows + 2 * static_cast<size_t>(i)));
          _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
            _mm256_or_si256(_mm256_cvtepu16_epi32(v), _mm256_set1_epi32(static_cast<int>(high))));
        }

      }  // namespace

      // Outside the unnamed namespace because the AVX-512 table uses it too. The template
      // arguments 3 and 8 must match the step's bytes per value and values per call.
      __attribute__((target("avx2"), flatten)) void packed3Avx2(const PackedRange & range, uint32_t * out) {
        packedBody<3, 8, packed3StepAvx2>(range, out);
      }

      __attribute__((target("avx2"), flatten)) void packed2Avx2(const PackedRange & range, uint32_t * out) {
        packedBody<2, 8, packed2StepAvx2>(range, out);
      }

      const Kernels avx2Kernels = {widenAvx2, sequenceAvx2, bitsetWordsAvx2, arraysAvx2, packed3Avx2, packed2Avx2};

    }  // namespace extraction
  }  // namespace engine
}  // namespace bitmap32

#endif
