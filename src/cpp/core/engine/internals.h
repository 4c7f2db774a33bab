#ifndef BITMAP32_ENGINE_INTERNALS_H
#define BITMAP32_ENGINE_INTERNALS_H

// CRoaring's container layer, for the engine's own .cpp files only: nothing outside this folder includes it. The
// names are given here once in the form the engine uses, whatever the version calls them.

#include <roaring/roaring.h>

#include <cstdint>

#include "version.h"

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)
// 0.2.x declares the container routines without C linkage for C++.
extern "C" {
#include <roaring/containers/containers.h>
}
#else
// From 1.0 on the headers carry their own C linkage, inside namespace roaring::internal, and hold C++ templates.
#include <roaring/containers/containers.h>
#include <roaring/memory.h>
#include <roaring/roaring_array.h>

namespace bitmap32 {
  // The engine's code names the internals unqualified, as it does with 0.2.x, where they are global.
  using namespace ::roaring::internal;
}

// The typecodes under their 0.2.x names.
#define BITSET_CONTAINER_TYPE_CODE BITSET_CONTAINER_TYPE
#define ARRAY_CONTAINER_TYPE_CODE ARRAY_CONTAINER_TYPE
#define RUN_CONTAINER_TYPE_CODE RUN_CONTAINER_TYPE
#define SHARED_CONTAINER_TYPE_CODE SHARED_CONTAINER_TYPE
#endif

namespace bitmap32 {
  namespace engine {
    namespace internal {

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)
      using container_t = void;
      constexpr uint8_t bitsetType = BITSET_CONTAINER_TYPE_CODE;
      constexpr uint8_t arrayType = ARRAY_CONTAINER_TYPE_CODE;
      constexpr uint8_t runType = RUN_CONTAINER_TYPE_CODE;
      constexpr uint8_t sharedType = SHARED_CONTAINER_TYPE_CODE;
      inline uint64_t * bitsetWords(bitset_container_t * bitset) { return bitset->array; }
      inline const uint64_t * bitsetWords(const bitset_container_t * bitset) { return bitset->array; }
      inline void setBitsetWords(bitset_container_t * bitset, uint64_t * words) { bitset->array = words; }
      /** Frees the outer block of a bitmap the library allocated. */
      inline void freeBlock(void * block) { free(block); }
#else
      constexpr uint8_t bitsetType = BITSET_CONTAINER_TYPE;
      constexpr uint8_t arrayType = ARRAY_CONTAINER_TYPE;
      constexpr uint8_t runType = RUN_CONTAINER_TYPE;
      constexpr uint8_t sharedType = SHARED_CONTAINER_TYPE;
      using container_t = ::roaring::internal::container_t;
      inline uint64_t * bitsetWords(bitset_container_t * bitset) { return bitset->words; }
      inline const uint64_t * bitsetWords(const bitset_container_t * bitset) { return bitset->words; }
      inline void setBitsetWords(bitset_container_t * bitset, uint64_t * words) { bitset->words = words; }
      inline void freeBlock(void * block) { roaring_free(block); }
#endif

    }  // namespace internal
  }  // namespace engine
}  // namespace bitmap32

#endif
