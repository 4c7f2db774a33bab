#ifndef BITMAP32_CORE_BITMAP64_VECTOR_H
#define BITMAP32_CORE_BITMAP64_VECTOR_H

// The 64-bit core grows its arrays with the core's growable array, which reports running out of memory.

#include "../vector.h"

namespace bitmap64 {
  using bitmap32::Vector;
}  // namespace bitmap64

#endif
