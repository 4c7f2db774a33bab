// The portable bitset kernels: plain C++ for the baseline instruction set, the software popcount.
#include "../../../popcount.h"
#include "../bitset_words.h"

namespace bitmap32 {
  namespace kernels {

    namespace {

      // A 32-bit total is enough: 1024 words of 64 bits give at most 65536.
      uint32_t cardinalityPortable(const uint64_t * words) {
        uint32_t total = 0;
        for (size_t i = 0; i < bitsetWords; ++i) {
          total += popcountSoftware(words[i]);
        }
        return total;
      }

      // Counts each combined word without storing it, so both inputs stay as they are. For
      // opAndNot, 0b1100 against 0b1010 becomes 0b0100 and adds 1.
      template <int op>
      uint32_t countPortable(const uint64_t * a, const uint64_t * b) {
        uint32_t total = 0;
        for (size_t i = 0; i < bitsetWords; ++i) {
          total += popcountSoftware(combineWord<op>(a[i], b[i]));
        }
        return total;
      }

    }  // namespace

    // The extern declaration in bitset_words.h gives this const table external linkage, so
    // bitset.cpp can take its address. With the counted flag false the total stays 0, which is
    // what the combineWords entries return; combineExtract needs the true variant, since its count
    // decides whether values are listed.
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

  }  // namespace kernels
}  // namespace bitmap32
