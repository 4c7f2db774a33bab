// The portable and POPCNT bitset kernels, and the set of each level.
#include "../popcount.h"
#include "bitset_kernel_levels.h"


namespace bitmap32 {
  namespace kernels {

    namespace {

      // ---- portable -------------------------------------------------------------------------------------------

      uint32_t cardinalityPortable(const uint64_t * words) {
        // The total cannot overflow: 1024 full words give 65536, which needs 17 bits. That is also
        // why a 16-bit count would not do.
        uint32_t total = 0;
        for (size_t i = 0; i < bitsetWords; ++i) {
          total += popcountSoftware(words[i]);
        }
        return total;
      }

      // Stores a op b word by word. With counted false the popcount is compiled out and the result
      // is 0, which is not a cardinality. Both variants keep one signature, so they fit the same
      // kind of table slot.
      template <int op, bool counted>
      uint32_t combinePortable(const uint64_t * a, const uint64_t * b, uint64_t * out) {
        uint32_t total = 0;
        for (size_t i = 0; i < bitsetWords; ++i) {
          const uint64_t w = combineWord<op>(a[i], b[i]);
          out[i] = w;
          if constexpr (counted) {
            total += popcountSoftware(w);
          }
        }
        return total;
      }

      // Gives the cardinality of a op b without storing the words, for callers that need only the
      // number.
      template <int op>
      uint32_t countPortable(const uint64_t * a, const uint64_t * b) {
        uint32_t total = 0;
        for (size_t i = 0; i < bitsetWords; ++i) {
          total += popcountSoftware(combineWord<op>(a[i], b[i]));
        }
        return total;
      }

      /** Any word of a op b non-zero. Checked per block of eight words, so that an early hit ends the loop soon. */
      template <int op>
      bool anyPortable(const uint64_t * a, const uint64_t * b) {
        // The step of 8 divides 1024 exactly, so the inner loop never runs past the last word. A
        // hit in word 0 ends the search after 8 words instead of 1024.
        for (size_t i = 0; i < bitsetWords; i += 8) {
          uint64_t any = 0;
          for (size_t j = i; j < i + 8; ++j) {
            any |= combineWord<op>(a[j], b[j]);
          }
          if (any != 0) {
            return true;
          }
        }
        return false;
      }

      bool intersectsPortable(const uint64_t * a, const uint64_t * b) { return anyPortable<opAnd>(a, b); }
      // a is a subset of b when a without b has no bit left. For words 0101 and 0111 nothing is
      // left, so the answer is true; with the two swapped, 0010 remains and it is false. An empty
      // a is a subset of every b.
      bool isSubsetPortable(const uint64_t * a, const uint64_t * b) { return !anyPortable<opAndNot>(a, b); }

      // The unnamed last argument is ignored by the scalar path; it is there so that the signature
      // fits the table.
      template <int op>
      uint32_t extractPortable(const uint64_t * a, const uint64_t * b, uint16_t * out, uint32_t) {
        return extractScalar<op>(a, b, out);
      }

      // The initialisers are positional, so their order must follow the fields of BitsetKernels.
      // Within each group of four the order is and, or, xor, and-not. Entries of a group share one
      // type, so swapping two would still compile and give wrong results.
      const BitsetKernels portableKernels = {
        "portable",
        cardinalityPortable,
        {combinePortable<opAnd, true>, combinePortable<opOr, true>, combinePortable<opXor, true>,
         combinePortable<opAndNot, true>},
        {combinePortable<opAnd, false>, combinePortable<opOr, false>, combinePortable<opXor, false>,
         combinePortable<opAndNot, false>},
        {countPortable<opAnd>, countPortable<opOr>, countPortable<opXor>, countPortable<opAndNot>},
        intersectsPortable,
        isSubsetPortable,
        {extractPortable<opAnd>, extractPortable<opOr>, extractPortable<opXor>, extractPortable<opAndNot>},
        extractWordsScalar,
        {combineThenExtract<combinePortable<opAnd, true>, extractWordsScalar>,
         combineThenExtract<combinePortable<opOr, true>, extractWordsScalar>,
         combineThenExtract<combinePortable<opXor, true>, extractWordsScalar>,
         combineThenExtract<combinePortable<opAndNot, true>, extractWordsScalar>},
      };

#if BITMAP32_KERNELS_X86
      // ---- POPCNT: the portable loops with the hardware count ---------------------------------------------------

#define BITMAP32_POPCNT __attribute__((target("popcnt")))

      // The target attribute lets this function alone use the POPCNT instruction, so it may run
      // only on a CPU that has it; bitsetKernelsAt checks that before handing out the table. Four
      // separate sums keep the counts from waiting on each other, and 1024 is a multiple of 4, so
      // no tail loop is needed.
      BITMAP32_POPCNT uint32_t cardinalityPopcnt(const uint64_t * words) {
        uint64_t a = 0, b = 0, c = 0, d = 0;
        for (size_t i = 0; i < bitsetWords; i += 4) {
          a += static_cast<uint64_t>(__builtin_popcountll(words[i]));
          b += static_cast<uint64_t>(__builtin_popcountll(words[i + 1]));
          c += static_cast<uint64_t>(__builtin_popcountll(words[i + 2]));
          d += static_cast<uint64_t>(__builtin_popcountll(words[i + 3]));
        }
        return static_cast<uint32_t>(a + b + c + d);
      }

      // Both result words are computed before either is stored, so out may be the same array as a
      // or b. Unlike the portable version there is no uncounted variant.
      template <int op>
      BITMAP32_POPCNT uint32_t combinePopcnt(const uint64_t * a, const uint64_t * b, uint64_t * out) {
        uint64_t even = 0, odd = 0;
        for (size_t i = 0; i < bitsetWords; i += 2) {
          const uint64_t w0 = combineWord<op>(a[i], b[i]);
          const uint64_t w1 = combineWord<op>(a[i + 1], b[i + 1]);
          out[i] = w0;
          out[i + 1] = w1;
          even += static_cast<uint64_t>(__builtin_popcountll(w0));
          odd += static_cast<uint64_t>(__builtin_popcountll(w1));
        }
        return static_cast<uint32_t>(even + odd);
      }

      // The counting loop of combinePopcnt without the stores; nothing is written to memory.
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

      // Only entries that count bits differ from the portable set. The uncounted combines and the
      // two tests have no popcount to speed up, so they reuse the portable functions.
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

#endif

    }  // namespace

    const BitsetKernels * bitsetKernelsAt(KernelLevel level) {
#if BITMAP32_KERNELS_X86
      // This test must come before the table is chosen: calling a kernel whose instructions the
      // CPU lacks would stop the process with an illegal instruction. Callers have to handle the
      // null.
      if (!cpuRuns(level)) {
        return nullptr;
      }
      switch (level) {
        case KernelLevel::portable:
          return &portableKernels;
        case KernelLevel::popcnt:
          return &popcntKernels;
        case KernelLevel::avx2:
          return &avx2Kernels;
        case KernelLevel::avx512:
          return &avx512Kernels;
      }
      // Reached only by a value outside the four cases. With no default in the switch, the
      // compiler can warn when a new level is added without a case.
      return nullptr;
#else
      // Other processors have only the portable set, so asking for a higher level gives null, not
      // a fallback.
      return level == KernelLevel::portable ? &portableKernels : nullptr;
#endif
    }

    const BitsetKernels & bitsetKernels() {
      // Every level has a set of its own here; the choice is made once (chosenLevel), only ever one the CPU runs.
      static const BitsetKernels * const chosen = bitsetKernelsAt(chosenLevel());
      // The dereference relies on chosenLevel giving a level for which bitsetKernelsAt returns a
      // table. The tables have static storage, so callers may keep the reference.
      return *chosen;
    }

  }  // namespace kernels
}  // namespace bitmap32
