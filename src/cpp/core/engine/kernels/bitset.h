#pragma once
// Kernels over the words of bitset containers (2^16 bits as 1024 64-bit words), one set per kernel level, the
// process's level chosen once (levels.h). Each level's set is in the folder named by that level. They know nothing of any container struct: callers pass word
// arrays, so the same kernels serve every library version.

#include <cstddef>
#include <cstdint>

#include "../../container_format.h"
#include "levels.h"

namespace bitmap32 {
  namespace kernels {

    using format::arrayMaxCardinality;
    using format::bitsetWords;

    /** Index into the per-operation tables. */
    enum BitsetOperation : int { opAnd = 0, opOr = 1, opXor = 2, opAndNot = 3, operationCount = 4 };

    using CombineKernel = uint32_t (*)(const uint64_t * a, const uint64_t * b, uint64_t * out);
    using CountKernel = uint32_t (*)(const uint64_t * a, const uint64_t * b);
    using ExtractKernel = uint32_t (*)(const uint64_t * a, const uint64_t * b, uint16_t * out, uint32_t room);
    using CombineExtractKernel = uint32_t (*)(const uint64_t * a, const uint64_t * b, uint64_t * words, uint16_t * out,
                                              uint32_t limit);

    /** How many values past its limit a combineExtract kernel may write. */
    constexpr uint32_t combineExtractSlack = 512;

    struct BitsetKernels {
      const char * name;
      /** Number of set bits. */
      uint32_t (*cardinality)(const uint64_t * words);
      /** out = a op b, returning the result's cardinality; out may be a or b. */
      CombineKernel combine[operationCount];
      /** out = a op b without counting; out may be a or b. The return value is 0. */
      CombineKernel combineWords[operationCount];
      /** Cardinality of a op b, nothing written. */
      CountKernel count[operationCount];
      bool (*intersects)(const uint64_t * a, const uint64_t * b);
      /** Every bit of a is set in b. */
      bool (*isSubset)(const uint64_t * a, const uint64_t * b);
      /**
       * Writes the positions of the set bits of a op b in ascending order, returning how many. out holds room
       * values, at least the result's count; nothing is written at or past out + room.
       */
      ExtractKernel extract[operationCount];
      /** The same for the set bits of one bitset. */
      uint32_t (*extractWords)(const uint64_t * words, uint16_t * out, uint32_t room);
      /**
       * words = a op b (words may be a or b), returning the result's cardinality, in one pass that also writes the
       * result's values in ascending order to out when the cardinality is at most limit (then out holds exactly
       * them; otherwise its content is unspecified). out holds limit + combineExtractSlack values; nothing is
       * written past them.
       */
      CombineExtractKernel combineExtract[operationCount];
    };

    /** The set of the process's kernel level (kernels/levels.h). */
    const BitsetKernels & bitsetKernels();

    /** The level of that set: every level has a set of its own. */
    inline KernelLevel bitsetKernelsLevel() { return chosenLevel(); }

    /** The set of one level, or null where this CPU (or this build) lacks it. For tests and measurements. */
    const BitsetKernels * bitsetKernelsAt(KernelLevel level);

  }  // namespace kernels
}  // namespace bitmap32
