#pragma once
// What the frozen-view targets share: the input copied into memory of its own at a chosen offset from 8-byte
// alignment, held as a view's bytes are held, so that containers meet every alignment and the misaligned ones are
// copied.

#include <cstdint>
#include <cstring>
#include <vector>

#include "../src/cpp/core/engine/frozen.h"

namespace fuzz {

  class PlacedBytes final : public bitmap32::engine::FrozenBytes {
   public:
    PlacedBytes(const uint8_t * data, size_t size, size_t offset) : words((size + offset + 7) / 8 + 1), offset(offset) {
      std::memcpy(this->bytes(), data, size);
    }
    const unsigned char * bytes() const { return reinterpret_cast<const unsigned char *>(this->words.data()) + offset; }
    unsigned char * bytes() { return reinterpret_cast<unsigned char *>(this->words.data()) + offset; }

   private:
    std::vector<uint64_t> words;
    size_t offset;
  };

}  // namespace fuzz
