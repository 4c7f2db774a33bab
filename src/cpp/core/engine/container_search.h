#ifndef BITMAP32_CONTAINER_SEARCH_H
#define BITMAP32_CONTAINER_SEARCH_H

// Searches inside one container for the navigation queries; positions are 16-bit (0..65535). Needs no V8 or
// Node.js header.

#include <cstddef>
#include <cstdint>

#include "../container_format.h"
#include "container_view.h"

namespace bitmap32 {

  namespace search {

    using Kind = ContainerView::Kind;
    using format::bitsetWords;

    /** The first index whose value is at least v. */
    inline int32_t lowerBound(const uint16_t * values, int32_t count, uint32_t v) {
      int32_t low = 0, high = count;
      while (low < high) {
        const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(low + high) >> 1);
        if (values[mid] < v) {
          low = mid + 1;
        } else {
          high = mid;
        }
      }
      return low;
    }

    // Runs are (start, length) pairs covering start..start+length, in increasing order, separated by at least
    // one absent value.
    inline uint32_t runStart(const uint16_t * runs, int32_t k) { return runs[2 * k]; }
    inline uint32_t runEnd(const uint16_t * runs, int32_t k) { return static_cast<uint32_t>(runs[2 * k]) + runs[2 * k + 1]; }

    /** The last run that starts at or before v, or -1. */
    inline int32_t runAtOrBefore(const uint16_t * runs, int32_t count, uint32_t v) {
      int32_t low = 0, high = count;
      while (low < high) {
        const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(low + high) >> 1);
        if (runStart(runs, mid) <= v) {
          low = mid + 1;
        } else {
          high = mid;
        }
      }
      return low - 1;
    }

    /** The first run that reaches low (ends at or after it), or count when none does. */
    inline int32_t firstRunReaching(const uint16_t * runs, int32_t count, uint32_t low) {
      const int32_t k = runAtOrBefore(runs, count, low);
      return k >= 0 && runEnd(runs, k) >= low ? k : k + 1;
    }

    /** Run k clipped to low..high (the caller knows they overlap). */
    struct Span {
      uint32_t start;
      uint32_t end;
    };
    inline Span runWithin(const uint16_t * runs, int32_t k, uint32_t low, uint32_t high) {
      const uint32_t start = runStart(runs, k), end = runEnd(runs, k);
      return {start > low ? start : low, end < high ? end : high};
    }

    inline uint64_t maskFrom(uint32_t bit) { return ~0ULL << bit; }
    inline uint64_t maskThrough(uint32_t bit) { return bit == 63 ? ~0ULL : (1ULL << (bit + 1)) - 1; }
    inline uint64_t wordOf(const uint64_t * words, uint32_t w, bool absent) { return absent ? ~words[w] : words[w]; }

    /** The first value at or after v, or -1. */
    int32_t nextIn(const ContainerView & c, uint32_t v);

    /** The last value at or before v, or -1. */
    int32_t previousIn(const ContainerView & c, uint32_t v);

    /** The first absent position at or after v; 65536 when every one from v on is present. */
    int32_t nextAbsentIn(const ContainerView & c, uint32_t v);

    /** The last absent position at or before v; -1 when every one up to v is present. */
    int32_t previousAbsentIn(const ContainerView & c, uint32_t v);

    /** The number of values in low..high. */
    uint32_t countIn(const ContainerView & c, uint32_t low, uint32_t high);

    /** Writes up to capacity values of low..high, ascending, each joined with base; returns how many. */
    size_t emitAscending(
      const ContainerView & c, uint32_t low, uint32_t high, uint32_t base, uint32_t * out, size_t capacity);

    /** Writes up to capacity values of low..high, descending, each joined with base; returns how many. */
    size_t emitDescending(
      const ContainerView & c, uint32_t low, uint32_t high, uint32_t base, uint32_t * out, size_t capacity);

    /** The value of rank k (0-based) inside a container that holds cardinality > k values. */
    uint32_t selectIn(const ContainerView & c, uint32_t k, uint32_t cardinality);

  }  // namespace search

}  // namespace bitmap32

#endif
