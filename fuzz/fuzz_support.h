#pragma once
// What every fuzz target shares: the input read as a stream of choices, and a failed check that stops the run
// loudly (libFuzzer keeps the input that aborted).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

  /** The target's name, for the line a failed check prints; each target defines it once. */
  extern const char * const targetName;

  [[noreturn]] inline void fail(const char * what, uint64_t detail = 0) {
    std::fprintf(stderr, "%s: %s (%llu)\n", targetName, what, static_cast<unsigned long long>(detail));
    std::abort();
  }

  inline void expect(bool condition, const char * what, uint64_t detail = 0) {
    if (!condition) {
      fail(what, detail);
    }
  }

  /** Reads the fuzzer's bytes as a stream of choices; zeros once they run out. */
  struct Input {
    const uint8_t * data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint32_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u16() { return byte() | (byte() << 8); }
    uint32_t u32() { return u16() | (u16() << 16); }
  };

  /** splitmix64: the input chooses a shape, the generator fills it. */
  struct Rng {
    uint64_t state;
    uint64_t next() {
      uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      return z ^ (z >> 31);
    }
  };

}  // namespace fuzz
