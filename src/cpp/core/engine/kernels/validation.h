#ifndef BITMAP32_CORE_ENGINE_KERNELS_VALIDATION_H
#define BITMAP32_CORE_ENGINE_KERNELS_VALIDATION_H

// The routines behind the checks of serialized containers (../../portable_validation.cpp), one set per level, each in
// its level's folder. They read raw bytes of an image, which may be unaligned: every field is loaded with memcpy.

#include <cstdint>
#include <cstring>

#include "../../container_format.h"
#include "levels.h"

namespace bitmap32 {
  namespace kernels {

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

  // ---- run containers -----------------------------------------------------------------------------------------
  //
  // A run container holds count (value, length) pairs, each covering value..value+length. The runs must be in
  // increasing order with at least one absent value between neighbours (touching runs would make the library's
  // run-to-run equality answer wrongly), stay within 16 bits and cover exactly the stated cardinality.

    /** What a check of runs gathers: whether any run is out of place, and the sum of the lengths. */
    struct RunTally {
      unsigned bad = 0;
      uint64_t lengths = 0;
    };

    struct ValidationKernels {
      /** The number of bits set in the 8192 bytes of a bitset container. */
      uint32_t (*popcount)(const unsigned char * words);
      /** count 16-bit values, each greater than the one before. */
      bool (*isStrictlyIncreasing)(const unsigned char * values, uint32_t count);
      /** Adds up count runs from the first one on, in order, within 16 bits and apart. */
      void (*tallyRuns)(const unsigned char * runs, uint32_t count, RunTally & tally);
    };

    // The portable loops, which the vector levels finish their tails with and the POPCNT level runs as they are.
    bool isStrictlyIncreasingPortable(const unsigned char * values, uint32_t count);
    void tallyRunsPortable(const unsigned char * runs, uint32_t from, uint32_t count, RunTally & tally);
    void tallyRunsFromStart(const unsigned char * runs, uint32_t count, RunTally & tally);

    extern const ValidationKernels portableValidation;
#if BITMAP32_KERNELS_X86
    extern const ValidationKernels popcntValidation;
    extern const ValidationKernels avx2Validation;
    extern const ValidationKernels avx512Validation;
#endif

    /** The set of a level; call only with a level the CPU runs. Every level has one. */
    const ValidationKernels & validationKernelsAt(KernelLevel level);

  }  // namespace kernels
}  // namespace bitmap32

#endif
