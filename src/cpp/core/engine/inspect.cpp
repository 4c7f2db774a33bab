// Checks on a bitmap's containers for the fuzz targets, which compare the engine's routines with the library's
// container for container: the public calls compare values only.
#include <cstring>

#include "engine.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

    namespace {

      using namespace internal;

      // Both pointers must really be of the kind typecode names, since the casts trust it;
      // sameContainers compares the two typecodes before it calls here. Capacity counts for arrays
      // and runs, so equal values with different spare room do not match.
      bool sameContainer(const void * a, const void * b, uint8_t typecode) {
        switch (typecode) {
          case arrayType: {
            const auto * x = static_cast<const array_container_t *>(a);
            const auto * y = static_cast<const array_container_t *>(b);
            // The cardinality test has to come first because it bounds the memcmp: 3 values
            // compare 6 bytes, and the slack up to capacity is not read.
            return x->cardinality == y->cardinality && x->capacity == y->capacity &&
                   std::memcmp(x->array, y->array, static_cast<size_t>(x->cardinality) * 2) == 0;
          }
          case bitsetType: {
            const auto * x = static_cast<const bitset_container_t *>(a);
            const auto * y = static_cast<const bitset_container_t *>(b);
            // 8192 bytes are the 65536 bits of one container. The stored count is compared as
            // well, so equal words with differing counts fail.
            return x->cardinality == y->cardinality && std::memcmp(bitsetWords(x), bitsetWords(y), 8192) == 0;
          }
          case runType: {
            const auto * x = static_cast<const run_container_t *>(a);
            const auto * y = static_cast<const run_container_t *>(b);
            // A run is a pair of 16-bit numbers, hence 4 bytes each.
            return x->n_runs == y->n_runs && x->capacity == y->capacity &&
                   std::memcmp(x->runs, y->runs, static_cast<size_t>(x->n_runs) * 4) == 0;
          }
          // A shared (copy-on-write) wrapper ends up here, so two bitmaps holding one are reported
          // as different even when their values agree.
          default:
            return false;
        }
      }

    }  // namespace

    bool sameContainers(const Bitmap & first, const Bitmap & second) {
      const roaring_array_t & x = first.get()->high_low_container;
      const roaring_array_t & y = second.get()->high_low_container;
      if (x.size != y.size || x.flags != y.flags) {
        return false;
      }
      for (int32_t i = 0; i < x.size; ++i) {
        if (x.keys[i] != y.keys[i] || x.typecodes[i] != y.typecodes[i] ||
            !sameContainer(x.containers[i], y.containers[i], x.typecodes[i])) {
          return false;
        }
      }
      return true;
    }

    // Looser than sameContainers: values, capacities and flags are not compared. Under one key,
    // the arrays {1, 2} and {3, 4} pass, both being arrays of two values.
    bool sameContainerKinds(const roaring_bitmap_t & first, const roaring_bitmap_t & second) {
      const roaring_array_t & a = first.high_low_container;
      const roaring_array_t & b = second.high_low_container;
      if (a.size != b.size) {
        return false;
      }
      for (int32_t i = 0; i < a.size; ++i) {
        if (a.keys[i] != b.keys[i] || a.typecodes[i] != b.typecodes[i] ||
            container_get_cardinality(a.containers[i], a.typecodes[i]) !=
              container_get_cardinality(b.containers[i], b.typecodes[i])) {
          return false;
        }
      }
      return true;
    }

    // Returns a string literal for the first rule broken, or null when none is. For run containers
    // only the key order is examined.
    const char * kindRuleViolation(const roaring_bitmap_t & bitmap) {
      const roaring_array_t & ra = bitmap.high_low_container;
      for (int32_t i = 0; i < ra.size; ++i) {
        if (i > 0 && ra.keys[i - 1] >= ra.keys[i]) {
          return "keys not ascending";
        }
        if (ra.typecodes[i] == bitsetType) {
          const auto * bitset = static_cast<const bitset_container_t *>(ra.containers[i]);
          // At 4096 values an array takes 4096 * 2 = 8192 bytes, as much as a bitset, so a bitset
          // must hold at least 4097.
          if (bitset->cardinality <= 4096) {
            return "bitset of 4096 values or fewer";
          }
          if (bitset->cardinality != bitset_container_compute_cardinality(bitset)) {
            return "bitset count wrong";
          }
        } else if (ra.typecodes[i] == arrayType) {
          const auto * array = static_cast<const array_container_t *>(ra.containers[i]);
          // Zero is refused too: a container left empty must be dropped along with its key.
          if (array->cardinality <= 0 || array->cardinality > 4096) {
            return "array count out of range";
          }
          for (int32_t j = 1; j < array->cardinality; ++j) {
            if (array->array[j - 1] >= array->array[j]) {
              return "array not strictly ascending";
            }
          }
        }
      }
      return nullptr;
    }

  }  // namespace engine
}  // namespace bitmap32
