// The portable validation routines: loops the compiler may vectorise for the baseline instruction set.
#include "../../../popcount.h"
#include "../validation.h"

namespace bitmap32 {
  namespace kernels {

    static uint32_t popcountPortable(const unsigned char * words) {
      uint64_t total = 0;
      for (size_t i = 0; i < format::bitsetWords; ++i) {
        total += popcountSoftware(load64(words + i * 8));
      }
      return static_cast<uint32_t>(total);
    }

    /** values holds count 16-bit values; true when each is greater than the one before. */
    bool isStrictlyIncreasingPortable(const unsigned char * values, uint32_t count) {
      // Branch-free over independent pairs so that the compiler can vectorise it.
      unsigned bad = 0;
      for (uint32_t i = 1; i < count; ++i) {
        bad |= static_cast<unsigned>(load16(values + 2 * i) <= load16(values + 2 * (i - 1)));
      }
      return bad == 0;
    }

    /** Checks runs [from, count) and the neighbour pairs among them. Branch-free, so the compiler vectorises it. */
    void tallyRunsPortable(const unsigned char * runs, uint32_t from, uint32_t count, RunTally & tally) {
      for (uint32_t i = from; i < count; ++i) {
        const uint32_t start = load16(runs + 4 * i);
        const uint32_t length = load16(runs + 4 * i + 2);
        tally.bad |= static_cast<unsigned>(start + length > 0xFFFF);
        tally.lengths += length;
      }
      for (uint32_t i = from + 1; i < count; ++i) {
        const uint32_t previousEnd = static_cast<uint32_t>(load16(runs + 4 * i - 4)) + load16(runs + 4 * i - 2);
        tally.bad |= static_cast<unsigned>(load16(runs + 4 * i) < previousEnd + 2);
      }
    }

    void tallyRunsFromStart(const unsigned char * runs, uint32_t count, RunTally & tally) {
      tallyRunsPortable(runs, 0, count, tally);
    }

    const ValidationKernels portableValidation = {popcountPortable, isStrictlyIncreasingPortable, tallyRunsFromStart};

  }  // namespace kernels
}  // namespace bitmap32
