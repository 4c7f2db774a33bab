// libFuzzer target over the addon's bitset kernels. From each input it builds two containers of a random kind
// (bitset, array or run, with the library's own constructors) and random content (empty, full, raw bytes, scattered
// values, a random density, ranges, an exact count of values, or the other operand with some bits flipped), turns them into bitsets with the
// library's conversions, and then
//  - runs every routine the addon defines again in place of the library's (bitset_overrides.cpp, built here under
//    prefixed names so that the library keeps its own) beside the library's original, comparing the result's kind,
//    cardinality and values container for container, and checking that every container a routine chooses the kind
//    of keeps the format's rule (a bitset holds more than 4096 values, an array at most 4096, in increasing order);
//  - runs every kernel of every level this CPU has against a plain reference, so that the levels the CPU would not
//    choose are checked too.
// Any disagreement aborts.
#include <roaring/roaring.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernels_fuzzer.h"

const char * const fuzz::targetName = "kernels_fuzzer";

using namespace kernels_fuzzer;

namespace {

  uint64_t splitmix(uint64_t & state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  /** Random content, chosen by the input, written into model. */
  void fillModel(FuzzedDataProvider & in, uint64_t * model, const uint64_t * other) {
    std::memset(model, 0, words * sizeof(uint64_t));
    uint64_t seed = in.ConsumeIntegral<uint64_t>();
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        break;
      case 1:
        std::memset(model, 0xFF, words * sizeof(uint64_t));
        break;
      case 2: {
        const size_t bytes = in.ConsumeIntegralInRange<size_t>(0, words * sizeof(uint64_t));
        in.ConsumeData(model, bytes);
        break;
      }
      case 3: {
        const int count = in.ConsumeIntegralInRange<int>(0, 5000);
        for (int i = 0; i < count; ++i) {
          const uint32_t v = static_cast<uint32_t>(splitmix(seed)) & 0xFFFF;
          model[v / 64] |= uint64_t{1} << (v % 64);
        }
        break;
      }
      case 4: {
        // Each bit set with probability p / 65536: densities around 1/16 give results near 4096 values.
        const uint32_t p = in.ConsumeIntegralInRange<uint32_t>(0, 65536);
        for (uint32_t v = 0; v < 65536; ++v) {
          if ((splitmix(seed) & 0xFFFF) < p) {
            model[v / 64] |= uint64_t{1} << (v % 64);
          }
        }
        break;
      }
      case 5: {
        const int ranges = in.ConsumeIntegralInRange<int>(1, 64);
        for (int r = 0; r < ranges; ++r) {
          const uint32_t start = in.ConsumeIntegral<uint16_t>();
          const uint32_t length = in.ConsumeIntegralInRange<uint32_t>(0, 65536 - start);
          for (uint32_t v = start; v < start + length; ++v) {
            model[v / 64] |= uint64_t{1} << (v % 64);
          }
        }
        break;
      }
      case 6: {
        // Exactly n values, n most often next to the 4096 that separates the kinds: an odd stride visits every
        // position once.
        const uint32_t n = in.ConsumeBool() ? 4096 + in.ConsumeIntegralInRange<int>(-2, 2)
                                            : in.ConsumeIntegralInRange<uint32_t>(0, 65536);
        const uint32_t stride = static_cast<uint32_t>(splitmix(seed)) | 1;
        const uint32_t offset = static_cast<uint32_t>(splitmix(seed));
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t v = (offset + i * stride) & 0xFFFF;
          model[v / 64] |= uint64_t{1} << (v % 64);
        }
        break;
      }
      default: {
        std::memcpy(model, other, words * sizeof(uint64_t));
        const int flips = in.ConsumeIntegralInRange<int>(0, 300);
        for (int i = 0; i < flips; ++i) {
          const uint32_t v = static_cast<uint32_t>(splitmix(seed)) & 0xFFFF;
          model[v / 64] ^= uint64_t{1} << (v % 64);
        }
        break;
      }
    }
  }

  /** A bitset with the model's values, made through a container of the kind the input picks. */
  bitset_container_t * buildBitset(FuzzedDataProvider & in, const uint64_t * model) {
    const uint32_t cardinality = referenceCount(model);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 1: {
        array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(cardinality));
        expect(array != nullptr, "array allocation");
        for (uint32_t v = 0; v < 65536; ++v) {
          if ((model[v / 64] >> (v % 64)) & 1) {
            array->array[array->cardinality++] = static_cast<uint16_t>(v);
          }
        }
        bitset_container_t * bitset = bitset_container_from_array(array);
        array_container_free(array);
        return bitset;
      }
      case 2: {
        run_container_t * run = run_container_create_given_capacity(32768);
        expect(run != nullptr, "run allocation");
        for (uint32_t v = 0; v < 65536;) {
          if (((model[v / 64] >> (v % 64)) & 1) == 0) {
            ++v;
            continue;
          }
          uint32_t end = v;
          while (end + 1 < 65536 && ((model[(end + 1) / 64] >> ((end + 1) % 64)) & 1)) {
            ++end;
          }
          run->runs[run->n_runs++] = rle16_t{static_cast<uint16_t>(v), static_cast<uint16_t>(end - v)};
          v = end + 1;
        }
        bitset_container_t * bitset = bitset_container_from_run(run);
        run_container_free(run);
        return bitset;
      }
      default: {
        bitset_container_t * bitset = bitset_container_create();
        expect(bitset != nullptr, "bitset allocation");
        std::memcpy(bitset->array, model, words * sizeof(uint64_t));
        bitset->cardinality = static_cast<int32_t>(cardinality);
        return bitset;
      }
    }
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  FuzzedDataProvider in(data, size);
  static uint64_t modelA[words], modelB[words];
  fillModel(in, modelA, modelB);
  fillModel(in, modelB, modelA);
  if (in.ConsumeBool()) {
    fillModel(in, modelA, modelB);  // so that "a copy of the other" can also go the other way
  }
  bitset_container_t * a = buildBitset(in, modelA);
  bitset_container_t * b = buildBitset(in, modelB);
  expect(a != nullptr && b != nullptr, "bitset allocation");
  expect(std::memcmp(a->array, modelA, sizeof(modelA)) == 0 && std::memcmp(b->array, modelB, sizeof(modelB)) == 0,
         "the library's conversions kept the values");
  runKernelLevels(a->array, b->array);
  runRoutines(a, b);
  runRoutines(b, a);
  runRoutines(a, a);
  bitset_container_free(a);
  bitset_container_free(b);
  return 0;
}
