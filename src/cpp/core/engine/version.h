#ifndef BITMAP32_ENGINE_VERSION_H
#define BITMAP32_ENGINE_VERSION_H

// Which CRoaring the engine is compiled against. The library states its version only as enum constants, which the
// preprocessor cannot see, so the build (tools/croaring.js) reads the same roaring_version.h and passes it on as
// BITMAP32_CROARING_VERSION = major * 1000000 + minor * 1000 + revision. Every internal the engine uses is compiled
// for the versions it is known to fit; an unknown version stops the build here.

#include <roaring/roaring_version.h>

#define BITMAP32_CROARING(major, minor, revision) ((major) * 1000000 + (minor) * 1000 + (revision))

#ifndef BITMAP32_CROARING_VERSION
#error "bitmap32: BITMAP32_CROARING_VERSION is not set; build through tools/build.js, which finds CRoaring"
#endif

#if !(BITMAP32_CROARING_VERSION == BITMAP32_CROARING(0, 2, 66) || \
      (BITMAP32_CROARING_VERSION >= BITMAP32_CROARING(1, 0, 0) && BITMAP32_CROARING_VERSION <= BITMAP32_CROARING(5, 1, 0)))
#error "bitmap32: this CRoaring version is not supported (supported: 0.2.66, 1.0.0 to 5.1.0)"
#endif

namespace bitmap32 {
  namespace engine {

    static_assert(BITMAP32_CROARING_VERSION ==
                    BITMAP32_CROARING(ROARING_VERSION_MAJOR, ROARING_VERSION_MINOR, ROARING_VERSION_REVISION),
      "bitmap32: the roaring headers compiled against are not the ones the build found");

    /** The version of the CRoaring compiled against, as "major.minor.revision". */
    const char * versionText();

  }  // namespace engine
}  // namespace bitmap32

#endif
