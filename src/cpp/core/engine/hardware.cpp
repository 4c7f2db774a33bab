// What the linked library is built for and will use on this CPU, and its version.
#include <dlfcn.h>

#include <string>

#include "engine.h"

namespace bitmap32 {
  namespace engine {

    const char * versionText() {
      static const std::string text = std::to_string(ROARING_VERSION_MAJOR) + "." +
                                      std::to_string(ROARING_VERSION_MINOR) + "." +
                                      std::to_string(ROARING_VERSION_REVISION);
      return text.c_str();
    }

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

  }  // namespace engine
}  // namespace bitmap32
