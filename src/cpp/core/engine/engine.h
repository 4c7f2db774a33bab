#ifndef BITMAP32_ENGINE_ENGINE_H
#define BITMAP32_ENGINE_ENGINE_H

// The engine: everything the module needs from CRoaring beyond its public roaring.h, in one place. Only the files of
// this folder read the library's container array (high_low_container), its container structs and typecodes or call
// its ra_* routines; each use says why at its definition, and each is compiled for the library versions it fits
// (version.h stops the build for a version it does not know). Needs no V8 or Node.js header.
//
//   bitmap.h / bitmap.cpp     the owning bitmap type (adopting a library-allocated bitmap, storage-less test)
//   footprint.cpp             the native bytes a bitmap holds, for the engine's external-memory report
//   decoder.cpp               the validated one-pass decoder's container building
//   inspect.cpp               container-level comparisons for the fuzz targets
//   run_compression.cpp       run-compression removal (the library's own writes out of bounds before 0.7.1)
//   ranges.cpp                the contains_range guard (before 0.9.8) and the stepped from_range workaround
//   bulk_values.h / .cpp      adding and removing many values, containers built whole for unsorted input
//   extract.h / .cpp          writing values out whole or in batches from a cursor (the buffered iterator)
//   cpu.h                     the instruction sets this CPU offers, for the engine's own kernels
//   lookup.h, many.h          single-value lookup; many-input union and symmetric difference merged key by key
//   navigation.h / .cpp       queries by position and rank over ranges, with container_view.h, container_search.h,
//                             container_points.cpp and container_spans.cpp reading the containers
//   bitset_kernels*, bitset_overrides.*  bitset kernels, and the library's bitset routines defined again over them
//   statistics.cpp            container statistics with the same figures on every version
//   hardware.cpp              the linked library's version and instruction sets

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "bitmap.h"
#include "bulk_values.h"
#include "extract.h"
#include "lookup.h"
#include "many.h"
#include "navigation.h"
#include "version.h"

namespace bitmap32 {
  namespace engine {

    /** The native memory a bitmap holds (container array and containers). Reads only the bitmap: any thread. */
    int64_t storageBytes(const roaring_bitmap_t & bitmap);

    /** The number of containers: the cost of a walk over the bitmap's storage. */
    uint32_t containerCount(const roaring_bitmap_t & bitmap);

    /**
     * The validated portable decode: one pass that copies each container out of the bytes and then checks the copy
     * as isValidPortableImage checks an image, building what the library's own decoder builds from a valid image
     * (the same containers, kinds and capacities). Safe on bytes that change while it runs. True on success; on
     * failure out owns nothing and nothing was printed.
     */
    bool decodePortableChecked(const unsigned char * data, size_t length, Bitmap & out);

    /** decodePortableChecked that also tells how many bytes the image occupies (bytes after it not counted). */
    bool decodePortableChecked(const unsigned char * data, size_t length, Bitmap & out, size_t & imageBytes);

    /**
     * The library's own portable decode alone, without validation: for measuring what the validation costs and for
     * comparing the decoders, only ever on trusted bytes (the library prints to stderr and trusts the contents).
     */
    bool decodePortableUnchecked(const unsigned char * data, size_t length, Bitmap & out);

    // For the fuzz targets (inspect.cpp), which compare the engine's routines with the library's.

    /** True when both bitmaps hold the same containers: keys, kinds, capacities and contents. */
    bool sameContainers(const Bitmap & first, const Bitmap & second);

    /** True when both bitmaps have, container for container, the same key, kind and cardinality. */
    bool sameContainerKinds(const roaring_bitmap_t & first, const roaring_bitmap_t & second);

    /**
     * Null when the containers follow the library's kind rules (keys ascending, a bitset for more than 4096 values
     * with its count right, an array of 1 to 4096 values strictly ascending); otherwise what is wrong.
     */
    const char * kindRuleViolation(const roaring_bitmap_t & bitmap);

    /** Turns every run container into an array or bitset container; true when there was any. */
    bool removeRunCompression(roaring_bitmap_t & bitmap);

    /** True when every value of [start, end) is present; 0 <= start < end <= 2^32. */
    bool containsRange(const roaring_bitmap_t & bitmap, uint64_t start, uint64_t end);

    /** start, start + step, ... below end (0 <= start < end <= 2^32, step >= 1); empty when memory ran out. */
    Bitmap fromRange(uint64_t start, uint64_t end, uint32_t step);

    /** roaring_bitmap_statistics, with the sum of all values filled in on every version. */
    roaring_statistics_t statistics(const roaring_bitmap_t & bitmap);

    /** The instruction sets the linked library uses on this CPU. */
    struct InstructionSet {
      bool sse42 = false;
      bool avx2 = false;
      bool avx512 = false;

      const char * name() const { return this->avx512 ? "AVX512" : this->avx2 ? "AVX2" : this->sse42 ? "SSE42" : "PLAIN"; }
    };

    InstructionSet linkedInstructionSet();

  }  // namespace engine
}  // namespace bitmap32

#endif
