// Run-compression removal. roaring_bitmap_remove_run_compression before 0.7.1 writes past the new array when a run
// ends at 65535 in a container of at most 4096 values, so for those versions the conversion is done here, on the
// container array; later versions get the library's own call.
#include "engine.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(0, 7, 1)

    namespace {

      using namespace internal;

      /** The values of a run container, in a new array container (cardinality at most 4096) or bitset container. */
      bool containerFromRuns(const run_container_t & run, container_t *& converted, uint8_t & typecode) {
        uint32_t cardinality = 0;
        for (int32_t r = 0; r < run.n_runs; ++r) {
          cardinality += static_cast<uint32_t>(run.runs[r].length) + 1;
        }
        if (cardinality <= DEFAULT_MAX_SIZE) {
          array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(cardinality));
          if (array == nullptr) {
            return false;
          }
          int32_t count = 0;
          for (int32_t r = 0; r < run.n_runs; ++r) {
            // A 32-bit counter, so that a run ending at 65535 stops there.
            const uint32_t end = static_cast<uint32_t>(run.runs[r].value) + run.runs[r].length;
            for (uint32_t value = run.runs[r].value; value <= end; ++value) {
              array->array[count++] = static_cast<uint16_t>(value);
            }
          }
          array->cardinality = count;
          converted = array;
          typecode = arrayType;
          return true;
        }
        bitset_container_t * bitset = bitset_container_create();
        if (bitset == nullptr) {
          return false;
        }
        for (int32_t r = 0; r < run.n_runs; ++r) {
          const uint32_t start = run.runs[r].value;
          bitset_set_range(bitsetWords(bitset), start, start + run.runs[r].length + 1);
        }
        bitset->cardinality = static_cast<int32_t>(cardinality);
        converted = bitset;
        typecode = bitsetType;
        return true;
      }

    }  // namespace

    // Nothing in this module turns copy-on-write on, so containers are never shared.
    bool removeRunCompression(roaring_bitmap_t & bitmap) {
      using namespace internal;
      roaring_array_t & ra = bitmap.high_low_container;
      bool any = false;
      for (int32_t i = 0; i < ra.size; ++i) {
        if (ra.typecodes[i] != runType) {
          continue;
        }
        auto * run = static_cast<run_container_t *>(ra.containers[i]);
        container_t * converted = nullptr;
        uint8_t typecode = 0;
        if (!containerFromRuns(*run, converted, typecode)) {
          break;  // out of memory: the values are still all there, some of them in run containers
        }
        run_container_free(run);
        ra.containers[i] = converted;
        ra.typecodes[i] = typecode;
        any = true;
      }
      return any;
    }

#else

    bool removeRunCompression(roaring_bitmap_t & bitmap) { return roaring_bitmap_remove_run_compression(&bitmap); }

#endif

  }  // namespace engine
}  // namespace bitmap32
