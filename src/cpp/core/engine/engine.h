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
//   frozen.h / frozen.cpp     frozen views: container structs built over a portable image's own bytes
//   inspect.cpp               container-level comparisons for the fuzz targets
//   run_compression.cpp       run-compression removal (the library's own writes out of bounds before 0.7.1)
//   ranges.cpp                the contains_range guard (before 0.9.8) and the stepped from_range workaround
//   bulk_values.h / .cpp      adding and removing many values, containers built whole for unsorted input;
//                             union_moving.cpp, the union that moves an added bitmap's containers in
//   extract.h / .cpp          writing values out whole or in batches from a cursor (the buffered iterator);
//                             its per-level routines in extract_kernels.h / .cpp
//   cpu.h                     the instruction sets this CPU offers, for the engine's own kernels
//   lookup.h, many.h          single-value lookup, and the direct index of containers with the changes in place
//                             made through it; many-input union and symmetric difference merged key by key
//   navigation.h / .cpp       queries by position and rank over ranges, with container_view.h, container_search.h,
//                             container_points.cpp and container_spans.cpp reading the containers
//   kernels/                  every per-level kernel: levels.h (the table of levels and the one choice), a folder
//                             per level (portable, popcnt, avx2, avx512), one interface header per family
//   bitset_overrides.*        the library's bitset routines defined again over the bitset kernels
//   statistics.cpp            container statistics counted in 64 bits, with the same figures on every version
//   kind_rule.cpp             the format's kind rule restored after the range calls that break it (before 1.0)
//   select.cpp                select with a 64-bit running rank (the library's wraps on the full 32-bit space)
//   subset.cpp                subset tests (runs against arrays read past the array before 1.0)
//   hardware.cpp              the linked library's version and instruction sets
//   read_pin.h / .cpp         storage pinned for pool jobs while its owner only reads it, and the join of results
//                             built over disjoint key ranges

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "bitmap.h"
#include "bitset_overrides.h"
#include "bulk_values.h"
#include "extract.h"
#include "lookup.h"
#include "many.h"
#include "navigation.h"
#include "read_pin.h"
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

    /** How a bitmap is stored: roaring_bitmap_statistics's figures, with every count in 64 bits. */
    struct Statistics {
      uint32_t containers;
      uint32_t arrayContainers;
      uint32_t runContainers;
      uint32_t bitsetContainers;
      uint64_t valuesInArrayContainers;
      uint64_t valuesInRunContainers;
      uint64_t valuesInBitsetContainers;
      uint64_t bytesInArrayContainers;
      uint64_t bytesInRunContainers;
      uint64_t bytesInBitsetContainers;
      uint32_t maxValue;
      uint32_t minValue;  // UINT32_MAX for the empty bitmap
      uint64_t sumOfAllValues;
      uint64_t cardinality;
    };

    Statistics statistics(const roaring_bitmap_t & bitmap);

    /**
     * Restores the format's kind rule on the containers of [start, end) after a range call of the library changed
     * them: a bitset of 4096 values or fewer becomes an array. Does nothing on versions whose range calls keep the
     * rule. Without memory for an array the bitset stays (its values are right).
     */
    void keepKindRule(roaring_bitmap_t & bitmap, uint64_t start, uint64_t end);

    /** The value of zero-based rank rank (up to 2^32 - 1) into element; false when there is none. */
    bool select(const roaring_bitmap_t & bitmap, uint64_t rank, uint32_t & element);

    /** True when every value of first is in second. */
    bool isSubset(const roaring_bitmap_t & first, const roaring_bitmap_t & second);

    /** True when first is a subset of second and second holds more values. */
    bool isStrictSubset(const roaring_bitmap_t & first, const roaring_bitmap_t & second);

    /** isSubset and isStrictSubset in the library's calling form, for the tables of predicates. */
    inline bool isSubsetOf(const roaring_bitmap_t * first, const roaring_bitmap_t * second) {
      return isSubset(*first, *second);
    }
    inline bool isStrictSubsetOf(const roaring_bitmap_t * first, const roaring_bitmap_t * second) {
      return isStrictSubset(*first, *second);
    }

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
