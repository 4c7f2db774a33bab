// The load-time probe of the library's bitset routines defined again in bitset_overrides.cpp: one library operation
// per definition, with this copy's definitions (and those of any other copy of the addon in the process) watching
// which are reached. Interposition can fail in ways nothing else shows: a library linked with -Bsymbolic-functions
// (or loaded before the addon, as with LD_PRELOAD, so that its lookup scope does not hold the addon) binds its calls
// to its own routines, and a second copy of the addon (two installs in one node_modules tree) finds the library
// already bound to the first copy's definitions. The report says which of these holds.
#include "bitset_overrides.h"

#include <dlfcn.h>
#include <link.h>
#include <roaring/roaring.h>

#include <cstring>
#include <initializer_list>

#include "kernels/bitset.h"
#include "version.h"

namespace bitmap32 {
  namespace kernels {

    namespace {

      const char * const names[overrideCount] = {
        "bitset_container_or", "bitset_container_or_nocard", "bitset_container_xor_nocard",
        "bitset_container_and_justcard", "bitset_container_compute_cardinality", "bitset_container_intersect",
        "bitset_container_is_subset", "bitset_bitset_container_intersection",
        "bitset_bitset_container_intersection_inplace", "bitset_bitset_container_xor", "bitset_bitset_container_ixor",
        "bitset_bitset_container_andnot", "bitset_bitset_container_iandnot", "array_container_from_bitset",
      };

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)

      constexpr uint32_t everyOverride = (1U << overrideCount) - 1;

      using Watch = uint32_t (*)(int);
      using Level = const char * (*)();

      /** Another copy of the addon: its file and its probe entry points (found by name in its symbol table). */
      struct OtherCopy {
        const char * file = nullptr;
        Watch watch = nullptr;
        Level level = nullptr;
      };

      constexpr int maxOtherCopies = 4;

      struct Search {
        OtherCopy copies[maxOtherCopies];
        int count = 0;
      };

      int findCopy(struct dl_phdr_info * info, size_t, void * data) {
        Search & search = *static_cast<Search *>(data);
        if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0' || search.count == maxOtherCopies) {
          return 0;
        }
        // Only objects already loaded are looked at; the handle is kept, so the file name stays valid.
        void * handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr) {
          return 0;
        }
        auto watch = reinterpret_cast<Watch>(dlsym(handle, "bitmap32_overrides_watch_v1"));
        auto level = reinterpret_cast<Level>(dlsym(handle, "bitmap32_overrides_level_v1"));
        Dl_info where;
        // dlsym also searches the object's dependencies: count the entry point only in the object that defines it,
        // and never this copy's own.
        if (watch != nullptr && level != nullptr && dladdr(reinterpret_cast<void *>(watch), &where) != 0 &&
            where.dli_fname != nullptr && std::strcmp(where.dli_fname, info->dlpi_name) == 0 &&
            reinterpret_cast<void *>(watch) != reinterpret_cast<void *>(&watchOverrides)) {
          Dl_info own;
          if (dladdr(reinterpret_cast<void *>(&watchOverrides), &own) == 0 || own.dli_fbase != where.dli_fbase) {
            search.copies[search.count++] = {info->dlpi_name, watch, level};
            return 0;
          }
        }
        dlclose(handle);
        return 0;
      }

      /** Bitsets of the given values (start, start + step, ... below end) in container 0. */
      roaring_bitmap_t * range(uint32_t start, uint32_t end, uint32_t step) {
        roaring_bitmap_t * r = roaring_bitmap_create();
        for (uint32_t v = start; r != nullptr && v < end; v += step) {
          roaring_bitmap_add(r, v);
        }
        return r;
      }

      void release(roaring_bitmap_t * r) {
        if (r != nullptr) {
          roaring_bitmap_free(r);
        }
      }

      /** One library operation per definition, on bitset containers (each result freed at once). */
      void runOperations() {
        roaring_bitmap_t * a = range(0, 16384, 2);       // 8192 values: a bitset
        roaring_bitmap_t * b = range(0, 24576, 3);       // 8192 values: a bitset
        roaring_bitmap_t * small = range(0, 8400, 2);    // 4200 values: a bitset
        roaring_bitmap_t * few = range(0, 400, 2);       // 200 of small's values: an array
        if (a == nullptr || b == nullptr || small == nullptr || few == nullptr) {
          for (roaring_bitmap_t * r : {a, b, small, few}) release(r);
          return;
        }
        release(roaring_bitmap_or(a, b));
        release(roaring_bitmap_lazy_or(a, b, false));
        release(roaring_bitmap_lazy_xor(a, b));
        roaring_bitmap_and_cardinality(a, b);
        roaring_bitmap_intersect(a, b);
        roaring_bitmap_is_subset(a, b);
        release(roaring_bitmap_and(a, b));
        release(roaring_bitmap_xor(a, b));
        release(roaring_bitmap_andnot(a, b));
        release(roaring_bitmap_andnot(small, few));  // 4000 values left: array_container_from_bitset
        for (void (*inPlace)(roaring_bitmap_t *, const roaring_bitmap_t *) :
             {roaring_bitmap_and_inplace, roaring_bitmap_xor_inplace, roaring_bitmap_andnot_inplace}) {
          roaring_bitmap_t * copy = roaring_bitmap_copy(a);
          if (copy != nullptr) {
            inPlace(copy, b);
            release(copy);
          }
        }
        release(roaring_bitmap_flip(a, 1, 100));  // negates a range of a bitset: compute_cardinality
        for (roaring_bitmap_t * r : {a, b, small, few}) release(r);
      }

      OverrideReport probe() {
        OverrideReport report;
#ifndef BITMAP32_RENAME_OVERRIDES
        Search search;
        dl_iterate_phdr(findCopy, &search);
        watchOverrides(true);
        for (int i = 0; i < search.count; ++i) search.copies[i].watch(1);
        runOperations();
        report.reachedHere = watchOverrides(false);
        const OtherCopy * reached = nullptr;
        for (int i = 0; i < search.count; ++i) {
          const uint32_t mask = search.copies[i].watch(0);
          if (mask != 0 && reached == nullptr) {
            reached = &search.copies[i];
            report.reachedElsewhere = mask;
          }
        }
        if (reached != nullptr) {
          report.otherCopy = reached->file;
        } else if (search.count > 0) {
          report.otherCopy = search.copies[0].file;
        }
        if (report.reachedHere == everyOverride) {
          report.runner = OverrideRunner::thisCopy;
          report.level = bitsetKernels().name;
        } else if (report.reachedHere == 0 && report.reachedElsewhere == everyOverride) {
          report.runner = OverrideRunner::anotherCopy;
          report.level = reached->level();
        } else if ((report.reachedHere | report.reachedElsewhere) != 0) {
          report.runner = OverrideRunner::partly;
          report.level = report.reachedHere != 0 ? bitsetKernels().name : reached->level();
        }
#endif
        return report;
      }

#else

      OverrideReport probe() { return OverrideReport(); }

#endif

    }  // namespace

    const char * overrideName(int which) { return which >= 0 && which < overrideCount ? names[which] : nullptr; }

    const OverrideReport & overrideReport() {
      // The initialisation of a function-local static is thread-safe: one probe per process and copy.
      static const OverrideReport report = probe();
      return report;
    }

    const char * libraryBitsetKernels() { return overrideReport().level; }

  }  // namespace kernels
}  // namespace bitmap32
