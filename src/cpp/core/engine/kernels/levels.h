#ifndef BITMAP32_CORE_ENGINE_KERNELS_LEVELS_H
#define BITMAP32_CORE_ENGINE_KERNELS_LEVELS_H

// The kernel levels: one table of them, each with the whole instruction set its code needs, and one choice of level
// per process that every kernel family (bitset kernels, extraction, validation, bitset ranks) reads. The choice is the
// best level this CPU runs, or the one BITMAP32_KERNELS names when the CPU runs that one, read once, on first use.
// A family without code of its own for a level runs its best level below it.

// The x86 levels' code is built only for x86 (each function with its own target attribute, so the files build for
// the baseline instruction set).
#if defined(__x86_64__) || defined(__i386__)
#define BITMAP32_KERNELS_X86 1
#endif

namespace bitmap32 {
  namespace kernels {

    enum class KernelLevel : int { portable = 0, popcnt = 1, avx2 = 2, avx512 = 3 };

    constexpr int levelCount = 4;

    /** "portable", "popcnt", "avx2" or "avx512": the names BITMAP32_KERNELS takes and the module reports. */
    const char * levelName(KernelLevel level);

    /** The instruction sets a level's code needs, for messages and the README. */
    const char * levelRequirement(KernelLevel level);

    /** True when this CPU, the operating system and this build run every instruction the level's code uses. */
    bool cpuRuns(KernelLevel level);

    /** The best level this CPU runs. */
    KernelLevel bestLevel();

    /**
     * The level of this process: BITMAP32_KERNELS's when the CPU runs it, the best level otherwise (a value that
     * names no level, or a level above the CPU's, is refused with one line on stderr). Fixed at the first call.
     */
    KernelLevel chosenLevel();

    /** The highest of the levels a family has code for (ascending, portable first) at or below level. */
    template <int n>
    constexpr KernelLevel highestAtOrBelow(const KernelLevel (&levels)[n], KernelLevel level) {
      KernelLevel found = KernelLevel::portable;
      for (KernelLevel candidate : levels) {
        if (static_cast<int>(candidate) <= static_cast<int>(level)) {
          found = candidate;
        }
      }
      return found;
    }

  }  // namespace kernels
}  // namespace bitmap32

#endif
