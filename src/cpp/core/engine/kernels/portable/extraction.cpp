// The portable extraction routines: plain C++ loops.
#include "../extraction.h"

namespace bitmap32 {
  namespace engine {
    namespace extraction {

      using namespace internal;

      namespace {

        // The OR acts as an addition because arraysBody passes the key shifted left by 16, leaving
        // the low half zero: key 3 and value 5 give 0x30005.
        void widenPlain(const uint16_t * in, uint32_t count, uint32_t high, uint32_t * out) {
          for (uint32_t i = 0; i < count; ++i) {
            out[i] = high | in[i];
          }
        }

        void sequencePlain(uint32_t first, uint32_t count, uint32_t * out) {
          for (uint32_t i = 0; i < count; ++i) {
            out[i] = first + i;
          }
        }

        __attribute__((flatten)) uint32_t arraysPlain(
          const roaring_array_t & ra, int32_t & index, uint32_t * out, uint32_t room) {
          return arraysBody<widenPlain>(ra, index, out, room);
        }

        uint32_t bitsetWordsPlain(
          const uint64_t * words, uint32_t & word, uint32_t high, uint32_t * out, uint32_t room) {
          uint32_t written = 0;
          uint32_t w = word;
          // Room is tested for a full word, whatever its real count, so written never passes room.
          // With room 100 and 40 values in the first word, 60 places remain and the loop stops.
          for (; w < format::bitsetWords && room - written >= wordRoom; ++w) {
            uint64_t bits = words[w];
            // The largest w, 1023, gives 65472, and a bit position adds at most 63, so the sum
            // never carries into the container's high half.
            const uint32_t base = high | (w << 6);
            while (bits != 0) {
              out[written++] = base + static_cast<uint32_t>(__builtin_ctzll(bits));
              // Clears the lowest set bit, so values come out ascending: 0b1010 yields 1, then 3.
              bits &= bits - 1;
            }
          }
          word = w;
          return written;
        }

      }  // namespace

      namespace {

        // With a step of 1, packedBody's wide loop reaches each group's end and leaves its
        // single-value loop nothing.
        template <int width>
        void packedStepPlain(const unsigned char * lows, uint32_t i, uint32_t high, uint32_t * out) {
          out[0] = high | packedLow<width>(lows, i);
        }

        __attribute__((flatten)) void packed3Plain(const PackedRange & range, uint32_t * out) {
          packedBody<3, 1, packedStepPlain<3>>(range, out);
        }

        __attribute__((flatten)) void packed2Plain(const PackedRange & range, uint32_t * out) {
          packedBody<2, 1, packedStepPlain<2>>(range, out);
        }

      }  // namespace

      // packed3 and packed2 share a type, so swapping them would compile yet decode wrongly.
      const Kernels portableKernels = {
        widenPlain, sequencePlain, bitsetWordsPlain, arraysPlain, packed3Plain, packed2Plain};

    }  // namespace extraction
  }  // namespace engine
}  // namespace bitmap32
