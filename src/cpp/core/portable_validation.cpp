/*
 * Checks a portable Roaring image where it lies, without building a bitmap. The shared walk
 * settles the header, the key order and the bounds, then hands each container to a visitor that
 * checks its contents with the routine for its kind. Those routines come from one process-wide
 * table, which the standalone container checks use too.
 */
#include "portable_validation.h"

#include "engine/kernels/validation.h"
#include "portable_format.h"


namespace bitmap32 {

  namespace {

    using kernels::RunTally;
    using kernels::ValidationKernels;

    /** The routines of the process's level, or of the level a fuzz target asked for (useValidationLevel). */
    const ValidationKernels *& active() {
      // Initialised on the first call only; the reference returned lets useValidationLevel replace
      // the pointer later.
      static const ValidationKernels * routines = &kernels::validationKernelsAt(validationLevel());
      return routines;
    }

    inline const ValidationKernels & routines() { return *active(); }

    bool areRunsValid(const unsigned char * runs, uint32_t count, uint32_t cardinality) {
      if (count == 0) {
        return false;  // the stated cardinality is at least 1
      }
      RunTally tally;
      routines().tallyRuns(runs, count, tally);
      // A run stores its length less one, so the run count is added back: runs (10, 4) and (20, 0)
      // cover 5 + 1 values, and 4 + 2 = 6.
      return tally.bad == 0 && tally.lengths + count == cardinality;
    }

  }  // namespace

  kernels::KernelLevel validationLevel() { return kernels::chosenLevel(); }

  void useValidationLevel(kernels::KernelLevel level) {
    const kernels::KernelLevel limit = kernels::chosenLevel();
    // A level above the process's own is lowered to it.
    active() = &kernels::validationKernelsAt(static_cast<int>(level) < static_cast<int>(limit) ? level : limit);
  }

  bool areArrayValuesValid(const unsigned char * values, uint32_t count) {
    return routines().isStrictlyIncreasing(values, count);
  }

  uint32_t bitsetValueCount(const unsigned char * words) { return routines().popcount(words); }

  bool areRunValuesValid(const unsigned char * runs, uint32_t count, uint32_t cardinality) {
    return areRunsValid(runs, count, cardinality);
  }

  namespace {

    /** Checks each container in place. */
    struct ImageValidator {
      bool begin(uint32_t) { return true; }

      // The walk has already bounded c.bytes; answering false ends it, so later containers go
      // unread.
      bool container(const portable::Container & c) {
        switch (c.kind) {
          case portable::ContainerKind::run:
            return areRunsValid(c.bytes, c.runCount, c.cardinality);
          case portable::ContainerKind::bitset:
            return routines().popcount(c.bytes) == c.cardinality;
          case portable::ContainerKind::array:
            return routines().isStrictlyIncreasing(c.bytes, c.cardinality);
        }
        return false;
      }
    };

  }  // namespace

  bool isValidPortableImage(const unsigned char * data, size_t length) {
    ImageValidator validator;
    return portable::walkImage(data, length, validator);
  }

}  // namespace bitmap32
