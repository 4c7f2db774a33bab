// What the linked library is built for and will use on this CPU, and its version.
#include <dlfcn.h>

#include <cstdio>

#include "engine.h"
#include "internals.h"

#if BITMAP32_CROARING_VERSION >= BITMAP32_CROARING(1, 0, 0)
#include <roaring/isadetection.h>
#endif

namespace bitmap32 {
  namespace engine {

    const char * versionText() {
      // Written once into a fixed buffer: nothing allocated.
      static char text[48];
      static const int written = std::snprintf(text, sizeof(text), "%d.%d.%d", ROARING_VERSION_MAJOR,
                                               ROARING_VERSION_MINOR, ROARING_VERSION_REVISION);
      static_cast<void>(written);
      return text;
    }

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)

    InstructionSet linkedInstructionSet() {
      InstructionSet result;
      // This version has no run-time dispatch: its vectorised routines exist only in builds made with those
      // instruction sets, so their presence in the loaded shared object tells.
      Dl_info info;
      if (dladdr(reinterpret_cast<void *>(&roaring_bitmap_create), &info) == 0 || info.dli_fname == nullptr) {
        return result;
      }
      void * library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
      if (library == nullptr) {
        return result;
      }
      result.avx2 = dlsym(library, "bitset_extract_setbits_avx2") != nullptr;
      result.sse42 = result.avx2 || dlsym(library, "intersect_vector16") != nullptr;
      dlclose(library);
      return result;
    }

#else

    // From 1.0 on every x64 build carries the vector code and chooses at run time, by the CPU, between it and the
    // plain code; the symbols are always there, so only what the library reports it will use tells. Its SSE4.2
    // routines run only on the AVX2 path.
    InstructionSet linkedInstructionSet() {
      InstructionSet result;
#if CROARING_IS_X64
#if BITMAP32_CROARING_VERSION >= BITMAP32_CROARING(1, 1, 0)
      const int support = ::roaring::internal::croaring_hardware_support();
      result.avx2 = (support & ::roaring::internal::ROARING_SUPPORTS_AVX2) != 0;
      result.avx512 = (support & ::roaring::internal::ROARING_SUPPORTS_AVX512) != 0;
#else
      // Before 1.1 the choice is made by these header functions, the same ones the library calls.
      result.avx2 = ::croaring_avx2();
      result.avx512 = ::croaring_avx512();
#endif
      result.sse42 = result.avx2;
#endif
      return result;
    }

#endif

  }  // namespace engine
}  // namespace bitmap32
