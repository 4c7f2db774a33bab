#ifndef BITMAP32_CORE_ENGINE_KERNELS_EXTRACTION_H
#define BITMAP32_CORE_ENGINE_KERNELS_EXTRACTION_H

// The routines behind the walks of extract.cpp, one set per level (portable C++, AVX2, AVX-512: each in its level's
// folder), for extract.cpp only. The vector levels use function-level targets, so the addon still builds for
// baseline x86-64.

#include <cstdint>

#include "../../container_format.h"
#include "../extract.h"
#include "../internals.h"
#include "levels.h"

namespace bitmap32 {
  namespace engine {
    namespace extraction {

      // A bitset word yields at most 64 values; the vector routines write whole vectors, so they take a word only
      // while this much room is left, and the last words go through the exact scalar loop.
      constexpr uint32_t wordRoom = 64;
      // Each container is two dependent loads away (its struct, then its values). A walk over many small containers
      // asks for the struct this many containers ahead, and for the values of a nearer one, whose struct has had
      // time to arrive, so that issuing the second prefetch rarely waits on memory itself. Measured on 65,536
      // containers laid out in memory in random key order; on containers in key order the hardware's own prefetch
      // does about as well.
      constexpr int32_t prefetchStructs = 32;
      constexpr int32_t prefetchValues = 16;

      struct Kernels {
        void (*widen)(const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out);
        void (*sequence)(uint32_t first, uint32_t count, uint32_t * out);
        /** Whole words from word on while room allows; returns the values written, word left at the next one. */
        uint32_t (*bitsetWordsFast)(
          const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room);
        /**
         * Whole array containers from index on, while they fit in room; returns the values written, index left at the
         * first container not written (another kind, a shared one, or one that does not fit).
         */
        uint32_t (*arrays)(const roaring_array_t & ra, int32_t & index, uint32_t * out, uint32_t room);
        /** The compact form's values of 3 and of 2 bytes (readPacked in extract.h). */
        void (*packed3)(const PackedRange & range, uint32_t * out);
        void (*packed2)(const PackedRange & range, uint32_t * out);
      };

      /** The prefetches of a walk standing at container i (see prefetchStructs). */
      inline void prefetchAhead(const roaring_array_t & ra, int32_t i) {
        if (i + prefetchStructs < ra.size) {
          __builtin_prefetch(ra.containers[i + prefetchStructs]);
        }
        if (i + prefetchValues < ra.size && ra.typecodes[i + prefetchValues] == internal::arrayType) {
          __builtin_prefetch(static_cast<const array_container_t *>(ra.containers[i + prefetchValues])->array);
        }
      }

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
        for (; i < ra.size && ra.typecodes[i] == internal::arrayType; ++i) {
          prefetchAhead(ra, i);
          const auto & array = *static_cast<const array_container_t *>(ra.containers[i]);
          const uint32_t count = static_cast<uint32_t>(array.cardinality);
          if (count > room - written) {
            break;
          }
          widen(array.array, count, static_cast<uint32_t>(ra.keys[i]) << 16, out + written);
          written += count;
        }
        index = i;
        return written;
      }

      /** The low bytes of packed value i, of a value 3 or 2 bytes wide (the loads stay inside the slack). */
      template <int width>
      inline uint32_t packedLow(const unsigned char * lows, uint32_t i) {
        uint32_t word;
        __builtin_memcpy(&word, lows + static_cast<size_t>(width) * i, 4);
        return width == 3 ? word & 0xFFFFFFU : word & 0xFFFFU;
      }

      /** Writes step values from packed value i on, with the implied bits high. */
      using PackedStep = void (*)(const unsigned char * lows, uint32_t i, uint32_t high, uint32_t * out);

      /**
       * The packed-values loop of every level, group by group. Whole steps may run past a group's end (the next
       * group's values then overwrite those places), never past the range's end, where single values finish.
       */
      template <int width, uint32_t step, PackedStep wide>
      __attribute__((always_inline)) inline void packedBody(const PackedRange & r, uint32_t * out) {
        uint32_t group = r.group;
        for (uint32_t i = r.first; i < r.end; ++group) {
          const uint32_t groupEnd = r.table[group + 1] < r.end ? r.table[group + 1] : r.end;
          const uint32_t high = group << r.shift;
          for (; i < groupEnd && i + step <= r.end; i += step) {
            wide(r.lows, i, high, out + (i - r.first));
          }
          for (; i < groupEnd; ++i) {
            out[i - r.first] = high | packedLow<width>(r.lows, i);
          }
          i = groupEnd;
        }
      }

      /** The levels with routines of their own; the others run the best of these below them. */
      constexpr kernels::KernelLevel levels[] = {
        kernels::KernelLevel::portable, kernels::KernelLevel::avx2, kernels::KernelLevel::avx512};

      /** The routines of one of those levels; call only with a level the CPU runs. */
      Kernels kernelsFor(kernels::KernelLevel level);

      extern const Kernels portableKernels;
#if BITMAP32_KERNELS_X86
      extern const Kernels avx2Kernels;
      extern const Kernels avx512Kernels;
      // The AVX-512 level decodes packed values with the AVX2 routines.
      void packed3Avx2(const PackedRange & range, uint32_t * out);
      void packed2Avx2(const PackedRange & range, uint32_t * out);
#endif

    }  // namespace extraction
  }  // namespace engine
}  // namespace bitmap32

#endif
