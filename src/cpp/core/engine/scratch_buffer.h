#ifndef BITMAP32_CORE_ENGINE_SCRATCH_BUFFER_H
#define BITMAP32_CORE_ENGINE_SCRATCH_BUFFER_H

// Working arrays of the engine's bulk routines. They come from malloc, not new, so that running out of memory is a
// null to check, not an exception, and so that a large array need not be zero-filled unless asked.

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace bitmap32 {
  namespace engine {

    struct FreeDeleter {
      void operator()(void * p) const { std::free(p); }
    };

    template <typename T>
    using ScratchBuffer = std::unique_ptr<T[], FreeDeleter>;

    /** count elements, zero-filled when asked; null when memory ran out. */
    template <typename T>
    ScratchBuffer<T> allocateScratch(size_t count, bool zeroed = false) {
      void * p = zeroed ? std::calloc(count, sizeof(T)) : std::malloc(count * sizeof(T));
      return ScratchBuffer<T>(static_cast<T *>(p));
    }

    /**
     * Moves buffer to an allocation of count elements, keeping the first of them; false (buffer as it was) when
     * memory ran out.
     */
    template <typename T>
    bool reallocateScratch(ScratchBuffer<T> & buffer, size_t count) {
      void * moved = std::realloc(buffer.get(), count * sizeof(T));
      if (moved == nullptr) {
        return false;
      }
      static_cast<void>(buffer.release());
      buffer.reset(static_cast<T *>(moved));
      return true;
    }

  }  // namespace engine
}  // namespace bitmap32

#endif
