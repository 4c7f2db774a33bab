// The POPCNT bitset kernels: the portable loops with the hardware count.
#include "../bitset_words.h"

#if BITMAP32_KERNELS_X86

namespace bitmap32 {
  namespace kernels {

    namespace {

// Lets the compiler use POPCNT in the marked functions only, while the rest of the file keeps to
// the baseline instruction set. They may run only on a CPU that has it, which bitsetKernelsAt
// checks before handing out their table.
#define BITMAP32_POPCNT __attribute__((target("popcnt")))

      // Four separate sums let the counts of neighbouring words proceed without waiting on one
      // shared total. The step of 4 leaves no remainder because bitsetWords is 1024.
      BITMAP32_POPCNT uint32_t cardinalityPopcnt(const uint64_t * words) {
        uint64_t a = 0, b = 0, c = 0, d = 0;
        for (size_t i = 0; i < bitsetWords; i += 4) {
          a += static_cast<uint64_t>(__builtin_popcountll(words[i]));
          b += static_cast<uint64_t>(__builtin_popcountll(words[i + 1]));
          c += static_cast<uint64_t>(__builtin_popcountll(words[i + 2]));
          d += static_cast<uint64_t>(__builtin_popcountll(words[i + 3]));
        }
        // A full bitset gives 256 * 64 = 16384 in each sum and 65536 in all, one more than 16 bits
        // hold.
        return static_cast<uint32_t>(a + b + c + d);
      }

      template <int op>
      BITMAP32_POPCNT uint32_t combinePopcnt(const uint64_t * a, const uint64_t * b, uint64_t * out) {
        uint64_t even = 0, odd = 0;
        for (size_t i = 0; i < bitsetWords; i += 2) {
          // Each store goes to an index already read, so out may be a or b, but not an array
          // overlapping them at an offset.
          const uint64_t w0 = combineWord<op>(a[i], b[i]);
          const uint64_t w1 = combineWord<op>(a[i + 1], b[i + 1]);
          out[i] = w0;
          out[i + 1] = w1;
          even += static_cast<uint64_t>(__builtin_popcountll(w0));
          odd += static_cast<uint64_t>(__builtin_popcountll(w1));
        }
        return static_cast<uint32_t>(even + odd);
      }

      template <int op>
      BITMAP32_POPCNT uint32_t countPopcnt(const uint64_t * a, const uint64_t * b) {
        uint64_t even = 0, odd = 0;
        for (size_t i = 0; i < bitsetWords; i += 2) {
          even += static_cast<uint64_t>(__builtin_popcountll(combineWord<op>(a[i], b[i])));
          odd += static_cast<uint64_t>(__builtin_popcountll(combineWord<op>(a[i + 1], b[i + 1])));
        }
        return static_cast<uint32_t>(even + odd);
      }

#undef BITMAP32_POPCNT

    }  // namespace

    // Entries are positional, and each group of four follows BitsetOperation; a swap within a
    // group would still compile. The uncounted combines and the extractions stay portable, as they
    // count no bits.
    const BitsetKernels popcntKernels = {
      "popcnt",
      cardinalityPopcnt,
      {combinePopcnt<opAnd>, combinePopcnt<opOr>, combinePopcnt<opXor>, combinePopcnt<opAndNot>},
      {combinePortable<opAnd, false>, combinePortable<opOr, false>, combinePortable<opXor, false>,
       combinePortable<opAndNot, false>},
      {countPopcnt<opAnd>, countPopcnt<opOr>, countPopcnt<opXor>, countPopcnt<opAndNot>},
      intersectsPortable,
      isSubsetPortable,
      {extractPortable<opAnd>, extractPortable<opOr>, extractPortable<opXor>, extractPortable<opAndNot>},
      extractWordsScalar,
      {combineThenExtract<combinePopcnt<opAnd>, extractWordsScalar>,
       combineThenExtract<combinePopcnt<opOr>, extractWordsScalar>,
       combineThenExtract<combinePopcnt<opXor>, extractWordsScalar>,
       combineThenExtract<combinePopcnt<opAndNot>, extractWordsScalar>},
    };

  }  // namespace kernels
}  // namespace bitmap32

#endif
