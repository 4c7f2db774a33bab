#include "extract.h"

#include "internals.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BITMAP32_EXTRACT_X86 1
#endif

#include "cpu.h"

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    namespace {

      constexpr uint32_t wordsPerBitset = 1024;
      // A bitset word yields at most 64 values; the vector routines write whole vectors, so they take a word only
      // while this much room is left, and the last words go through the exact scalar loop.
      constexpr uint32_t wordRoom = 64;
      constexpr int32_t prefetchStructs = 16;
      constexpr int32_t prefetchValues = 8;

      struct Kernels {
        void (*widen)(const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out);
        void (*sequence)(uint32_t first, uint32_t count, uint32_t * out);
        /** Whole words from word on while room allows; returns the values written, word left at the next one. */
        uint32_t (*bitsetWordsFast)(const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room);
      };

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

      uint32_t bitsetWordsPlain(const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room) {
        uint32_t written = 0;
        uint32_t w = word;
        for (; w < wordsPerBitset && room - written >= wordRoom; ++w) {
          uint64_t bits = words[w];
          const uint32_t base = high | (w << 6);
          while (bits != 0) {
            out[written++] = base + static_cast<uint32_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
          }
        }
        word = w;
        return written;
      }

#if BITMAP32_EXTRACT_X86
      // ---- AVX2 -------------------------------------------------------------------------------------------------

      /** For each byte, the positions of its set bits, packed to the front. */
      struct BytePositions {
        alignas(32) uint32_t rows[256][8];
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

      const BytePositions & bytePositions() {
        static const BytePositions table;
        return table;
      }

      __attribute__((target("avx2"))) void widenAvx2(const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out) {
        const __m256i h = _mm256_set1_epi32(static_cast<int>(high));
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
          _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_or_si256(_mm256_cvtepu16_epi32(v), h));
        }
        for (; i < count; ++i) {
          out[i] = high | in[i];
        }
      }

      __attribute__((target("avx2"))) void sequenceAvx2(uint32_t first, uint32_t count, uint32_t * out) {
        __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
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

      __attribute__((target("avx2,popcnt"))) uint32_t bitsetWordsAvx2(
        const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room) {
        const BytePositions & table = bytePositions();
        uint32_t written = 0;
        uint32_t w = word;
        for (; w < wordsPerBitset && room - written >= wordRoom; ++w) {
          uint64_t bits = words[w];
          if (bits == 0) {
            continue;
          }
          __m256i base = _mm256_set1_epi32(static_cast<int>(high | (w << 6)));
          const __m256i eight = _mm256_set1_epi32(8);
          for (int b = 0; b < 8; ++b) {
            const uint32_t byte = static_cast<uint32_t>(bits & 0xFF);
            const __m256i positions = _mm256_load_si256(reinterpret_cast<const __m256i *>(table.rows[byte]));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + written), _mm256_add_epi32(positions, base));
            written += static_cast<uint32_t>(__builtin_popcount(byte));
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
          const __mmask16 m = static_cast<__mmask16>((1U << (count - i)) - 1);
          const __m256i v = _mm256_maskz_loadu_epi16(m, in + i);
          _mm512_mask_storeu_epi32(out + i, m, _mm512_or_si512(_mm512_maskz_cvtepu16_epi32(0xFFFF, v), h));
        }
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
        if (i < count) {
          _mm512_mask_storeu_epi32(out + i, static_cast<__mmask16>((1U << (count - i)) - 1), v);
        }
      }

      __attribute__((target("avx512f,popcnt"))) uint32_t bitsetWordsAvx512(
        const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room) {
        const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m512i sixteen = _mm512_set1_epi32(16);
        uint32_t written = 0;
        uint32_t w = word;
        for (; w < wordsPerBitset && room - written >= wordRoom; ++w) {
          const uint64_t bits = words[w];
          if (bits == 0) {
            continue;
          }
          __m512i base = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(high | (w << 6))), iota);
          for (int q = 0; q < 4; ++q) {
            const __mmask16 m = static_cast<__mmask16>(bits >> (16 * q));
            _mm512_storeu_si512(out + written, _mm512_maskz_compress_epi32(m, base));
            written += static_cast<uint32_t>(__builtin_popcount(m));
            base = _mm512_add_epi32(base, sixteen);
          }
        }
        word = w;
        return written;
      }
#endif

      Kernels kernelsFor(ExtractLevel level) {
#if BITMAP32_EXTRACT_X86
        if (level == ExtractLevel::avx512) {
          return {widenAvx512, sequenceAvx512, bitsetWordsAvx512};
        }
        if (level == ExtractLevel::avx2) {
          return {widenAvx2, sequenceAvx2, bitsetWordsAvx2};
        }
#endif
        return {widenPlain, sequencePlain, bitsetWordsPlain};
      }

      Kernels & activeKernels() {
        static Kernels kernels = kernelsFor(bestExtractLevel());
        return kernels;
      }

      // ---- one container from the cursor on ------------------------------------------------------------------

      /** Values of a bitset word from its lowest set bit on, as many as room allows; false when some were left. */
      inline bool emitWord(uint64_t bits, uint32_t base, uint32_t * out, uint32_t room, uint32_t & written,
        uint32_t & nextBit, uint32_t wordIndex) {
        while (bits != 0) {
          if (written == room) {
            nextBit = (wordIndex << 6) + static_cast<uint32_t>(__builtin_ctzll(bits));
            return false;
          }
          out[written++] = base + static_cast<uint32_t>(__builtin_ctzll(bits));
          bits &= bits - 1;
        }
        return true;
      }

      /** True when the container was finished; written counts the values added to out. */
      bool readBitset(const bitset_container_t & bitset, uint32_t high, uint32_t & position, const Kernels & k,
        uint32_t * out, uint32_t room, uint32_t & written) {
        const uint64_t * words = bitsetWords(&bitset);
        uint32_t w = position >> 6;
        if ((position & 63) != 0) {
          const uint64_t bits = words[w] & (~uint64_t{0} << (position & 63));
          if (!emitWord(bits, high | (w << 6), out, room, written, position, w)) {
            return false;
          }
          ++w;
        }
        written += k.bitsetWordsFast(words, w, high, out + written, room - written);
        for (; w < wordsPerBitset; ++w) {
          if (!emitWord(words[w], high | (w << 6), out, room, written, position, w)) {
            return false;
          }
        }
        return true;
      }

      bool readRuns(const run_container_t & runs, uint32_t high, ValueCursor & cursor, const Kernels & k,
        uint32_t * out, uint32_t room, uint32_t & written) {
        for (; cursor.run < static_cast<uint32_t>(runs.n_runs); ++cursor.run) {
          const rle16_t run = runs.runs[cursor.run];
          const uint32_t length = static_cast<uint32_t>(run.length) + 1 - cursor.position;
          const uint32_t take = length < room - written ? length : room - written;
          k.sequence(high | (static_cast<uint32_t>(run.value) + cursor.position), take, out + written);
          written += take;
          if (take < length) {
            cursor.position += take;
            return false;
          }
          cursor.position = 0;
        }
        return true;
      }

    }  // namespace

    ExtractLevel bestExtractLevel() {
      const CpuFeatures & cpu = cpuFeatures();
      if (cpu.avx512 && cpu.popcnt) {
        return ExtractLevel::avx512;
      }
      if (cpu.avx2 && cpu.popcnt) {
        return ExtractLevel::avx2;
      }
      return ExtractLevel::plain;
    }

    void useExtractLevel(ExtractLevel level) {
      const ExtractLevel best = bestExtractLevel();
      activeKernels() = kernelsFor(static_cast<int>(level) < static_cast<int>(best) ? level : best);
    }

    uint32_t readValues(const roaring_bitmap_t & bitmap, ValueCursor & cursor, uint32_t * out, uint32_t capacity) {
      const roaring_array_t & ra = bitmap.high_low_container;
      const Kernels & k = activeKernels();
      uint32_t written = 0;
      while (cursor.container < ra.size && written < capacity) {
        // Each container is two dependent loads away (its struct, then its values): on many small containers the
        // walk waits on memory unless the next ones are requested ahead.
        const int32_t ahead = cursor.container + prefetchStructs;
        if (ahead < ra.size) {
          __builtin_prefetch(ra.containers[ahead]);
        }
        const int32_t near = cursor.container + prefetchValues;
        if (near < ra.size && ra.typecodes[near] == arrayType) {
          __builtin_prefetch(static_cast<const array_container_t *>(ra.containers[near])->array);
        }
        uint8_t type = ra.typecodes[cursor.container];
        const void * container = container_unwrap_shared(ra.containers[cursor.container], &type);
        const uint32_t high = static_cast<uint32_t>(ra.keys[cursor.container]) << 16;
        bool finished = true;
        if (type == arrayType) {
          const auto & array = *static_cast<const array_container_t *>(container);
          const uint32_t available = static_cast<uint32_t>(array.cardinality) - cursor.position;
          const uint32_t take = available < capacity - written ? available : capacity - written;
          k.widen(array.array + cursor.position, take, high, out + written);
          written += take;
          if (take < available) {
            cursor.position += take;
            finished = false;
          }
        } else if (type == bitsetType) {
          finished = readBitset(*static_cast<const bitset_container_t *>(container), high, cursor.position, k, out,
            capacity, written);
        } else {
          finished = readRuns(*static_cast<const run_container_t *>(container), high, cursor, k, out, capacity, written);
        }
        if (!finished) {
          break;
        }
        ++cursor.container;
        cursor.position = 0;
        cursor.run = 0;
      }
      return written;
    }

    void writeAllValues(const roaring_bitmap_t & bitmap, uint32_t * out, uint64_t cardinality) {
      ValueCursor cursor;
      uint64_t done = 0;
      while (done < cardinality) {
        const uint64_t left = cardinality - done;
        const uint32_t chunk = left > 0x80000000ULL ? 0x80000000U : static_cast<uint32_t>(left);
        const uint32_t n = readValues(bitmap, cursor, out + done, chunk);
        if (n == 0) {
          break;
        }
        done += n;
      }
    }

  }  // namespace engine
}  // namespace bitmap32
