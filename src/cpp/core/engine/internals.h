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
      /** Frees the outer block of a bitmap the library allocated. */
      inline void freeBlock(void * block) { free(block); }
#else
      using namespace ::roaring::internal;
      using container_t = ::roaring::internal::container_t;
      constexpr uint8_t bitsetType = BITSET_CONTAINER_TYPE;
      constexpr uint8_t arrayType = ARRAY_CONTAINER_TYPE;
      constexpr uint8_t runType = RUN_CONTAINER_TYPE;
      constexpr uint8_t sharedType = SHARED_CONTAINER_TYPE;
      inline uint64_t * bitsetWords(bitset_container_t * bitset) { return bitset->words; }
      inline const uint64_t * bitsetWords(const bitset_container_t * bitset) { return bitset->words; }
      inline void freeBlock(void * block) { roaring_free(block); }
#endif

    }  // namespace internal
  }  // namespace engine
}  // namespace bitmap32

#endif
