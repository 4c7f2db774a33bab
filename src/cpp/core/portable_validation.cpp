#include "portable_validation.h"

#include "engine/kernels/levels.h"
#include "popcount.h"
#include "portable_format.h"

#include <cstring>

// BITMAP32_BASELINE_ONLY builds the portable routines alone (the fuzz target compares such a copy with this one).
#if (defined(__x86_64__) || defined(__i386__)) && !defined(BITMAP32_BASELINE_ONLY)
#include <immintrin.h>
#define BITMAP32_X86 1
#endif

namespace bitmap32 {

  namespace {

    using format::bitsetBytes;
    using format::bitsetWords;

    // The library reads every field in host byte order with memcpy; reading them the same way makes a valid image
    // mean here exactly what it means to the library.
    inline uint16_t load16(const unsigned char * p) {
      uint16_t v;
      std::memcpy(&v, p, sizeof(v));
      return v;
    }

    inline uint64_t load64(const unsigned char * p) {
      uint64_t v;
      std::memcpy(&v, p, sizeof(v));
      return v;
    }

    // ---- bitset cardinality -------------------------------------------------------------------------------------

    uint32_t popcountPortable(const unsigned char * words) {
      uint64_t total = 0;
      for (size_t i = 0; i < bitsetWords; ++i) {
        total += popcountSoftware(load64(words + i * 8));
      }
      return static_cast<uint32_t>(total);
    }

#if BITMAP32_X86
    __attribute__((target("popcnt"))) uint32_t popcountHardware(const unsigned char * words) {
      uint64_t a = 0, b = 0, c = 0, d = 0;
      for (size_t i = 0; i < bitsetWords; i += 4) {
        a += static_cast<uint64_t>(__builtin_popcountll(load64(words + i * 8)));
        b += static_cast<uint64_t>(__builtin_popcountll(load64(words + i * 8 + 8)));
        c += static_cast<uint64_t>(__builtin_popcountll(load64(words + i * 8 + 16)));
        d += static_cast<uint64_t>(__builtin_popcountll(load64(words + i * 8 + 24)));
      }
      return static_cast<uint32_t>(a + b + c + d);
    }

    // Nibble lookup with a byte shuffle, summed per 64-bit lane with a sum of absolute differences.
    __attribute__((target("avx2"))) uint32_t popcountAvx2(const unsigned char * words) {
      const __m256i lookup = _mm256_setr_epi8(
        0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
      const __m256i low = _mm256_set1_epi8(0x0F);
      __m256i total = _mm256_setzero_si256();
      for (size_t i = 0; i < bitsetBytes; i += 128) {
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

    __attribute__((target("avx512f,avx512vpopcntdq"))) uint32_t popcountAvx512(const unsigned char * words) {
      __m512i a = _mm512_setzero_si512();
      __m512i b = _mm512_setzero_si512();
      for (size_t i = 0; i < bitsetBytes; i += 128) {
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
#endif

    // ---- array containers ---------------------------------------------------------------------------------------

    /** values holds count 16-bit values; true when each is greater than the one before. */
    bool isStrictlyIncreasingPortable(const unsigned char * values, uint32_t count) {
      // Branch-free over independent pairs so that the compiler can vectorise it.
      unsigned bad = 0;
      for (uint32_t i = 1; i < count; ++i) {
        bad |= static_cast<unsigned>(load16(values + 2 * i) <= load16(values + 2 * (i - 1)));
      }
      return bad == 0;
    }

#if BITMAP32_X86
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
#endif

    // ---- run containers -----------------------------------------------------------------------------------------
    //
    // A run container holds count (value, length) pairs, each covering value..value+length. The runs must be in
    // increasing order with at least one absent value between neighbours (touching runs would make the library's
    // run-to-run equality answer wrongly), stay within 16 bits and cover exactly the stated cardinality.

    struct RunTally {
      unsigned bad = 0;
      uint64_t lengths = 0;
    };

    /** Checks runs [from, count) and the neighbour pairs among them. Branch-free, so the compiler vectorises it. */
    void tallyRunsPortable(const unsigned char * runs, uint32_t from, uint32_t count, RunTally & tally) {
      for (uint32_t i = from; i < count; ++i) {
        const uint32_t start = load16(runs + 4 * i);
        const uint32_t length = load16(runs + 4 * i + 2);
        tally.bad |= static_cast<unsigned>(start + length > 0xFFFF);
        tally.lengths += length;
      }
      for (uint32_t i = from + 1; i < count; ++i) {
        const uint32_t previousEnd = static_cast<uint32_t>(load16(runs + 4 * i - 4)) + load16(runs + 4 * i - 2);
        tally.bad |= static_cast<unsigned>(load16(runs + 4 * i) < previousEnd + 2);
      }
    }

    void tallyRunsFromStart(const unsigned char * runs, uint32_t count, RunTally & tally) {
      tallyRunsPortable(runs, 0, count, tally);
    }

#if BITMAP32_X86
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
#endif

    // ---- selection of the routines, once per process ------------------------------------------------------------

    struct Kernels {
      uint32_t (*popcount)(const unsigned char *) = popcountPortable;
      bool (*isStrictlyIncreasing)(const unsigned char *, uint32_t) = isStrictlyIncreasingPortable;
      void (*tallyRuns)(const unsigned char *, uint32_t, RunTally &) = tallyRunsFromStart;
    };

    // The routines of the process's kernel level (engine/kernels/levels.h); the library is built for the baseline
    // instruction set. Every level has a popcount of its own; the POPCNT level checks arrays and runs portably.
    Kernels selectKernels() {
      Kernels kernels;
#if BITMAP32_X86
      switch (bitmap32::kernels::chosenLevel()) {
        case bitmap32::kernels::KernelLevel::avx512:
          kernels.popcount = popcountAvx512;
          kernels.isStrictlyIncreasing = isStrictlyIncreasingAvx512;
          kernels.tallyRuns = tallyRunsAvx512;
          break;
        case bitmap32::kernels::KernelLevel::avx2:
          kernels.popcount = popcountAvx2;
          kernels.isStrictlyIncreasing = isStrictlyIncreasingAvx2;
          kernels.tallyRuns = tallyRunsAvx2;
          break;
        case bitmap32::kernels::KernelLevel::popcnt:
          kernels.popcount = popcountHardware;
          break;
        case bitmap32::kernels::KernelLevel::portable:
          break;
      }
#endif
      return kernels;
    }

    /** Chosen on first use; the initialisation of a function-local static is thread-safe. */
    const Kernels & routines() {
      static const Kernels selected = selectKernels();
      return selected;
    }

    bool areRunsValid(const unsigned char * runs, uint32_t count, uint32_t cardinality) {
      if (count == 0) {
        return false;  // the stated cardinality is at least 1
      }
      RunTally tally;
      routines().tallyRuns(runs, count, tally);
      return tally.bad == 0 && tally.lengths + count == cardinality;
    }

  }  // namespace

  kernels::KernelLevel validationLevel() {
#if BITMAP32_X86
    return kernels::chosenLevel();
#else
    return kernels::KernelLevel::portable;
#endif
  }

  bool areArrayValuesValid(const unsigned char * values, uint32_t count) {
    return routines().isStrictlyIncreasing(values, count);
  }

  uint32_t bitsetValueCount(const unsigned char * words) { return routines().popcount(words); }

  bool areRunValuesValid(const unsigned char * runs, uint32_t count, uint32_t cardinality) {
    return areRunsValid(runs, count, cardinality);
  }

  namespace {

    /** Checks each container in place. */
    struct ImageValidator {
      bool begin(uint32_t) { return true; }

      bool container(const portable::Container & c) {
        switch (c.kind) {
          case portable::ContainerKind::run:
            return areRunsValid(c.bytes, c.runCount, c.cardinality);
          case portable::ContainerKind::bitset:
            return routines().popcount(c.bytes) == c.cardinality;
          case portable::ContainerKind::array:
            return routines().isStrictlyIncreasing(c.bytes, c.cardinality);
        }
        return false;
      }
    };

  }  // namespace

  bool isValidPortableImage(const unsigned char * data, size_t length) {
    ImageValidator validator;
    return portable::walkImage(data, length, validator);
  }

}  // namespace bitmap32
