// The buffered iterator's batch read. Before 3.0 the library's roaring_read_uint32_iterator copies array containers
// one value at a time, through the iterator's advance; the engine copies them with a loop the compiler vectorises,
// reading the iterator's container fields. From 3.0 on the iterator has no such fields and the library reads
// arrays in bulk itself.
#include "iterator.h"

#include "internals.h"

namespace bitmap32 {
  namespace engine {

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(3, 0, 0)

    void Iterator::begin(const roaring_bitmap_t & bitmap) noexcept { roaring_init_iterator(&bitmap, &this->it); }

    uint32_t Iterator::read(uint32_t * out, uint32_t capacity) noexcept {
      using namespace internal;
      roaring_uint32_iterator_t & it = this->it;
      uint32_t written = 0;
      while (written < capacity && it.has_value) {
        const auto * container = static_cast<const array_container_t *>(it.container);
        if (it.typecode != arrayType || it.in_container_index < 0 || it.in_container_index >= container->cardinality) {
          written += roaring_read_uint32_iterator(&it, out + written, capacity - written);
          continue;
        }
        const uint32_t start = static_cast<uint32_t>(it.in_container_index);
        const uint32_t cardinality = static_cast<uint32_t>(container->cardinality);
        const uint32_t available = cardinality - start;
        const uint32_t room = capacity - written;
        const uint32_t take = available < room ? available : room;
        const uint16_t * source = container->array + start;
        const uint32_t high = it.highbits;
        uint32_t * target = out + written;
        for (uint32_t i = 0; i < take; ++i) {
          target[i] = high | source[i];
        }
        written += take;
        if (take < available) {
          it.in_container_index = static_cast<int32_t>(start + take);
          it.current_value = high | source[take];
        } else {
          // Stand on the container's last value and let the library step to the next container.
          it.in_container_index = static_cast<int32_t>(cardinality - 1);
          it.current_value = high | container->array[cardinality - 1];
          roaring_advance_uint32_iterator(&it);
        }
      }
      return written;
    }

#else

    void Iterator::begin(const roaring_bitmap_t & bitmap) noexcept { roaring_iterator_init(&bitmap, &this->it); }

    uint32_t Iterator::read(uint32_t * out, uint32_t capacity) noexcept {
      return roaring_uint32_iterator_read(&this->it, out, capacity);
    }

#endif

  }  // namespace engine
}  // namespace bitmap32
