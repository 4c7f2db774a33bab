#ifndef BITMAP32_FUZZ_SPARSE_PENDING_CHECK_H
#define BITMAP32_FUZZ_SPARSE_PENDING_CHECK_H

// The compact form fuzz target's check of single changes pending beside a form (core/sparse_pending.h): every kind
// of change interleaved with lookups and merges against the library's own single changes, the form left for
// containers whenever a merge says so, as the record does, with bursts past the size of the pending tables.

#include <roaring/roaring.h>

#include <cstdint>
#include <vector>

#include "../src/cpp/core/engine/engine.h"
#include "../src/cpp/core/sparse_pending.h"
#include "fuzz_support.h"

namespace sparse_pending_check {

  namespace engine = bitmap32::engine;
  using bitmap32::SparseValues;
  using fuzz::expect;
  using fuzz::Input;
  using fuzz::Rng;

  inline std::vector<uint32_t> valuesOf(const roaring_bitmap_t & bitmap) {
    std::vector<uint32_t> out(static_cast<size_t>(roaring_bitmap_get_cardinality(&bitmap)));
    roaring_bitmap_to_uint32_array(&bitmap, out.data());
    return out;
  }

  /** The form's values, read in batches as the merge reads them. */
  inline std::vector<uint32_t> valuesOf(const SparseValues & form) {
    std::vector<uint32_t> out(form.size());
    for (uint32_t at = 0; at < form.size();) {
      const uint32_t n = form.read(at, out.data() + at, form.size() - at);
      expect(n != 0, "read");
      at += n;
    }
    return out;
  }

  /** Whether the library's bitmap is one the form may stand for: arrays only, within the average. */
  inline bool qualifiesInLibrary(const roaring_bitmap_t & bitmap) {
    const engine::Statistics stats = engine::statistics(bitmap);
    return stats.cardinality != 0 && stats.arrayContainers == stats.containers &&
           stats.cardinality <= SparseValues::valuesPerContainer * stats.containers;
  }

  /** Single changes pending beside a form against the library's, and the form's set after a merge, as the record does. */
  class PendingCheck {
   public:
    explicit PendingCheck(const roaring_bitmap_t & start) {
      expect(this->reference.copyOf(start), "copy");
      const std::vector<uint32_t> sorted = valuesOf(start);
      expect(sorted.empty() || this->form.assignSorted(sorted.data(), sorted.size()), "form");
    }

    enum class Kind { add, tryAdd, remove, removeChecked };

    /** One change, checked against the library's answer (tryAdd and removeChecked) when expected is given. */
    void change(Kind kind, uint32_t value, const bool * expected) {
      bool changed = false;
      if (this->inForm && !this->take(kind, value, changed)) {
        // Full tables: the record merges and asks again; a form that left goes on in containers. The reference
        // holds this change already: the merge is checked at the next merge step.
        this->merge(false);
        expect(!this->inForm || this->take(kind, value, changed), "taken after a merge");
      }
      if (!this->inForm) {
        const bool adding = kind == Kind::add || kind == Kind::tryAdd;
        changed = adding ? roaring_bitmap_add_checked(this->containers.get(), value)
                         : roaring_bitmap_remove_checked(this->containers.get(), value);
      }
      if (expected != nullptr && (kind == Kind::tryAdd || kind == Kind::removeChecked)) {
        expect(changed == *expected, "changed", value);
      }
    }

    void lookUp(uint32_t value) {
      const bool held = this->inForm ? this->pending.contains(this->form, value)
                                     : roaring_bitmap_contains(this->containers.get(), value);
      expect(held == roaring_bitmap_contains(this->reference.get(), value), "contains with changes pending", value);
    }

    /** Merges; the form must hold exactly the set while it qualifies, and containers hold it once it left. */
    void merge(bool check = true) {
      if (!this->inForm) {
        return;
      }
      const bitmap32::SparsePending::Merged merged = this->pending.mergeInto(this->form, *this->containers);
      expect(this->pending.empty(), "merged");
      if (!check) {
        this->inForm = merged == bitmap32::SparsePending::Merged::compact;
        return;
      }
      if (merged == bitmap32::SparsePending::Merged::compact) {
        expect(valuesOf(this->form) == valuesOf(*this->reference), "merged form", this->form.size());
        expect(!this->form.active() || qualifiesInLibrary(*this->reference), "merged form qualifies");
        expect(this->containers.ownsNothing(), "no containers beside the form");
        return;
      }
      expect(!this->form.active(), "form left");
      expect(roaring_bitmap_equals(this->containers.get(), this->reference.get()), "merged into containers");
      this->inForm = false;
    }

    roaring_bitmap_t & library() { return *this->reference; }

   private:
    SparseValues form;
    bitmap32::SparsePending pending;
    engine::Bitmap containers;
    engine::Bitmap reference;
    bool inForm = true;

    bool take(Kind kind, uint32_t value, bool & changed) {
      switch (kind) {
        case Kind::add:
          return this->pending.add(this->form, value);
        case Kind::tryAdd:
          return this->pending.tryAdd(this->form, value, changed);
        case Kind::remove:
          return this->pending.remove(this->form, value);
        default:
          return this->pending.removeChecked(this->form, value, changed);
      }
    }
  };

  /**
   * Single changes of every kind interleaved with lookups and merges, starting from a form (or from nothing, as a
   * record that holds nothing takes adds). Values are members, their neighbours, values anywhere, or values crowding
   * a member's container; now and then a burst of some 70000 changes fills the tables past a merge.
   */
  inline void run(Input & in, Rng & rng, const roaring_bitmap_t & start) {
    PendingCheck check(start);
    roaring_bitmap_t & reference = check.library();
    const uint32_t steps = in.byte() % 128;
    for (uint32_t s = 0; s < steps; ++s) {
      const uint32_t pick = in.byte();
      const uint64_t size = roaring_bitmap_get_cardinality(&reference);
      uint32_t value = in.u32();
      if ((pick & 0x30) == 0x10 && size != 0) {
        roaring_bitmap_select(&reference, in.u16() % size, &value);
        value += (pick & 0x40) / 0x40;
      } else if ((pick & 0x30) == 0x20 && size != 0) {
        uint32_t member;
        roaring_bitmap_select(&reference, in.u16() % size, &member);
        value = (member & 0xFFFF0000U) | in.u16();
      }
      const uint32_t op = pick & 7;
      if (op == 7 && in.byte() == 0xA7) {
        // A burst: ascending values about one per container, by one kind of change.
        const uint32_t count = 65536 + in.u16() % 8192;
        const PendingCheck::Kind kind = static_cast<PendingCheck::Kind>(in.byte() % 4);
        const uint32_t offset = static_cast<uint32_t>(rng.next());
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t v = static_cast<uint32_t>((static_cast<uint64_t>(i) << 32) / count) + (offset & 0xFFF);
          const bool adding = kind == PendingCheck::Kind::add || kind == PendingCheck::Kind::tryAdd;
          const bool expected = adding ? roaring_bitmap_add_checked(&reference, v) : roaring_bitmap_remove_checked(&reference, v);
          check.change(kind, v, &expected);
        }
        continue;
      }
      if (op < 4) {
        const PendingCheck::Kind kind = static_cast<PendingCheck::Kind>(op);
        const bool adding = kind == PendingCheck::Kind::add || kind == PendingCheck::Kind::tryAdd;
        const bool expected = adding ? roaring_bitmap_add_checked(&reference, value) : roaring_bitmap_remove_checked(&reference, value);
        check.change(kind, value, &expected);
      } else if (op < 6) {
        check.lookUp(value);
      } else {
        check.merge();
      }
    }
    check.merge();
  }

}  // namespace sparse_pending_check

#endif
