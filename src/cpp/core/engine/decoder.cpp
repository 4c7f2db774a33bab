// The validated one-pass decoder builds the containers itself: the library's decoder trusts the bytes and reads
// them twice (once to check sizes, once to copy), so each container is copied here into storage of the kind and
// capacity the library's decoder would give it, and the copy is what the validation then checks.
#include <cstring>

#include "../portable_format.h"
#include "../portable_validation.h"
#include "engine.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

    namespace {

      using namespace internal;

      struct ImageDecoder {
        roaring_array_t & ra;

        bool begin(uint32_t count) { return count == 0 || ra_init_with_capacity(&this->ra, count); }

        bool container(const portable::Container & c) {
          container_t * built = nullptr;
          uint8_t typecode = 0;
          switch (c.kind) {
            case portable::ContainerKind::run: {
              run_container_t * run = run_container_create_given_capacity(static_cast<int32_t>(c.runCount));
              if (run == nullptr) {
                return false;
              }
              std::memcpy(run->runs, c.bytes, c.byteCount);
              run->n_runs = static_cast<int32_t>(c.runCount);
              if (!areRunValuesValid(reinterpret_cast<const unsigned char *>(run->runs), c.runCount, c.cardinality)) {
                run_container_free(run);
                return false;
              }
              built = run;
              typecode = runType;
              break;
            }
            case portable::ContainerKind::bitset: {
              bitset_container_t * bitset = bitset_container_create();
              if (bitset == nullptr) {
                return false;
              }
              std::memcpy(bitsetWords(bitset), c.bytes, c.byteCount);
              if (bitsetValueCount(reinterpret_cast<const unsigned char *>(bitsetWords(bitset))) != c.cardinality) {
                bitset_container_free(bitset);
                return false;
              }
              bitset->cardinality = static_cast<int32_t>(c.cardinality);
              built = bitset;
              typecode = bitsetType;
              break;
            }
            case portable::ContainerKind::array: {
              array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(c.cardinality));
              if (array == nullptr) {
                return false;
              }
              std::memcpy(array->array, c.bytes, c.byteCount);
              if (!areArrayValuesValid(reinterpret_cast<const unsigned char *>(array->array), c.cardinality)) {
                array_container_free(array);
                return false;
              }
              array->cardinality = static_cast<int32_t>(c.cardinality);
              built = array;
              typecode = arrayType;
              break;
            }
          }
          const int32_t at = this->ra.size;
          this->ra.keys[at] = c.key;
          this->ra.containers[at] = built;
          this->ra.typecodes[at] = typecode;
          this->ra.size = at + 1;
          return true;
        }
      };

      /** ImageDecoder that also notes where the image ends: after its last container, or its 8 bytes when empty. */
      struct SizedImageDecoder {
        ImageDecoder inner;
        const unsigned char * base;
        size_t end = 0;

        bool begin(uint32_t count) {
          this->end = 8;  // an image of no containers is the cookie and the count
          return this->inner.begin(count);
        }

        bool container(const portable::Container & c) {
          this->end = static_cast<size_t>(c.bytes - this->base) + c.byteCount;
          return this->inner.container(c);
        }
      };

    }  // namespace

    bool decodePortableChecked(const unsigned char * data, size_t length, Bitmap & out, size_t & imageBytes) {
      out.clear();
      SizedImageDecoder decoder{ImageDecoder{out.get()->high_low_container}, data};
      if (portable::walkImage(data, length, decoder)) {
        imageBytes = decoder.end;
        return true;
      }
      out.clear();
      imageBytes = 0;
      return false;
    }

    bool decodePortableChecked(const unsigned char * data, size_t length, Bitmap & out) {
      size_t imageBytes = 0;
      return decodePortableChecked(data, length, out, imageBytes);
    }

    // The library's decoder into a bitmap held by value: its public form allocates the outer block as well.
    bool decodePortableUnchecked(const unsigned char * data, size_t length, Bitmap & out) {
      out.clear();
      size_t bytesRead = 0;
      // On failure the library has already released what it built.
      return ra_portable_deserialize(
        &out.get()->high_low_container, reinterpret_cast<const char *>(data), length, &bytesRead);
    }

  }  // namespace engine
}  // namespace bitmap32
