// The table of kernel levels and the one choice of level per process.
#include "levels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../cpu.h"

namespace bitmap32 {
  namespace kernels {

    namespace {

      struct Level {
        const char * name;
        const char * requirement;
        bool (*runs)(const engine::CpuFeatures & cpu);
      };

      // Each level includes the one below it, so that a family without code of its own for a level can run its code
      // for a lower one.
      const Level table[levelCount] = {
        {"portable", "the baseline instruction set", [](const engine::CpuFeatures &) { return true; }},
        {"popcnt", "POPCNT", [](const engine::CpuFeatures & cpu) { return cpu.popcnt; }},
        {"avx2", "AVX2 and POPCNT", [](const engine::CpuFeatures & cpu) { return cpu.popcnt && cpu.avx2; }},
        {"avx512", "AVX-512 F, BW, VL, VPOPCNTDQ and VBMI2, with AVX2, BMI2 and POPCNT",
         [](const engine::CpuFeatures & cpu) {
           return cpu.popcnt && cpu.avx2 && cpu.bmi2 && cpu.avx512f && cpu.avx512bw && cpu.avx512vl &&
                  cpu.avx512vpopcntdq && cpu.avx512vbmi2;
         }},
      };

      const Level & entry(KernelLevel level) { return table[static_cast<int>(level)]; }

      KernelLevel detectBest() {
        KernelLevel best = KernelLevel::portable;
        for (int i = 1; i < levelCount; ++i) {
          if (cpuRuns(static_cast<KernelLevel>(i))) {
            best = static_cast<KernelLevel>(i);
          }
        }
        return best;
      }

      KernelLevel choose() {
        const KernelLevel best = bestLevel();
        const char * asked = std::getenv("BITMAP32_KERNELS");
        if (asked == nullptr || asked[0] == '\0') {
          return best;
        }
        for (int i = 0; i < levelCount; ++i) {
          const KernelLevel level = static_cast<KernelLevel>(i);
          if (std::strcmp(asked, entry(level).name) == 0) {
            if (static_cast<int>(level) <= static_cast<int>(best)) {
              return level;
            }
            std::fprintf(stderr, "bitmap32: BITMAP32_KERNELS=%s needs %s, which this CPU lacks; using %s\n", asked,
                         entry(level).requirement, entry(best).name);
            return best;
          }
        }
        std::fprintf(stderr, "bitmap32: BITMAP32_KERNELS=%s is not portable, popcnt, avx2 or avx512; using %s\n", asked,
                     entry(best).name);
        return best;
      }

    }  // namespace

    const char * levelName(KernelLevel level) { return entry(level).name; }

    const char * levelRequirement(KernelLevel level) { return entry(level).requirement; }

    bool cpuRuns(KernelLevel level) {
#if BITMAP32_KERNELS_X86
      return entry(level).runs(engine::cpuFeatures());
#else
      return level == KernelLevel::portable;
#endif
    }

    KernelLevel bestLevel() {
      static const KernelLevel best = detectBest();
      return best;
    }

    KernelLevel chosenLevel() {
      // The initialisation of a function-local static is thread-safe: one choice, one message, per process.
      static const KernelLevel chosen = choose();
      return chosen;
    }

  }  // namespace kernels
}  // namespace bitmap32
