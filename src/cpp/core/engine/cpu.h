#ifndef BITMAP32_CORE_ENGINE_CPU_H
#define BITMAP32_CORE_ENGINE_CPU_H

// The instruction sets this CPU offers beyond the baseline the library and the addon are built for, read once per
// process: the one detection, which kernels/levels.cpp turns into the kernel levels this CPU runs (the checks include
// the operating system's support for the wider registers).

namespace bitmap32 {
  namespace engine {

    struct CpuFeatures {
      bool popcnt = false;
      bool avx2 = false;
      bool bmi2 = false;
      bool avx512f = false;
      bool avx512bw = false;
      bool avx512vpopcntdq = false;
      bool avx512vl = false;
      bool avx512vbmi2 = false;
    };

    inline CpuFeatures detectCpuFeatures() {
      CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_cpu_init();
      features.popcnt = __builtin_cpu_supports("popcnt");
      features.avx2 = __builtin_cpu_supports("avx2");
      features.bmi2 = __builtin_cpu_supports("bmi2");
      features.avx512f = __builtin_cpu_supports("avx512f");
      features.avx512bw = __builtin_cpu_supports("avx512bw");
      features.avx512vpopcntdq = __builtin_cpu_supports("avx512vpopcntdq");
      features.avx512vl = __builtin_cpu_supports("avx512vl");
      features.avx512vbmi2 = __builtin_cpu_supports("avx512vbmi2");
#endif
      return features;
    }

    /** The features, detected on first use; the initialisation of a function-local static is thread-safe. */
    inline const CpuFeatures & cpuFeatures() {
      static const CpuFeatures detected = detectCpuFeatures();
      return detected;
    }

  }  // namespace engine
}  // namespace bitmap32

#endif
