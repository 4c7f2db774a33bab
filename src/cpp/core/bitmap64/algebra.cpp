// Set algebra and comparisons, bucket by bucket: the buckets of both sides are walked in step by their highs, and
// each pair of buckets with the same high is combined by bucket_algebra.cpp (merges of inline values, or the 32-bit
// library call of the same name).
#include <algorithm>

#include "bucket_algebra.h"
#include "buckets.h"

namespace bitmap64 {

  namespace {

    /** Appends a copy of bucket to out, which has room for it. */
    bool pushCopy(Vector<Bucket> & out, const Bucket & bucket) {
      if (bucket.isSmall()) {
        static_cast<void>(out.emplace_back(bucket.high, bucket.smallLows(), bucket.smallCount()));
        return true;
      }
      static_cast<void>(out.emplace_back());
      if (!bucket.copyTo(out.back())) {
        out.pop_back();
        return false;
      }
      return true;
    }

    /**
     * The one walk behind every combinator. In place (inPlace true), the buckets of a are moved into the result and
     * changed there; otherwise a is only read and the result is built from new buckets. Empty answers are dropped.
     */
    bool combine(Op op, Buckets & a, const Buckets & b, bool inPlace, Buckets & out) {
      // Room for every bucket the result can have, taken before anything of a moves: without it a stays as it was.
      Vector<Bucket> result;
      if (!result.reserve(op == Op::intersection ? std::min(a.list.size(), b.list.size()) : a.list.size() + b.list.size())) {
        return false;
      }
      size_t i = 0, j = 0;
      bool ok = true;
      const bool keepOnlyA = op != Op::intersection;
      const bool keepOnlyB = op == Op::unionOf || op == Op::symmetric;
      while (i < a.list.size() || j < b.list.size()) {
        if (j == b.list.size() || (i < a.list.size() && a.list[i].high < b.list[j].high)) {
          if (keepOnlyA) {
            if (inPlace) {
              static_cast<void>(result.push_back(std::move(a.list[i])));
            } else {
              ok = pushCopy(result, a.list[i]) && ok;
            }
          }
          ++i;
        } else if (i == a.list.size() || b.list[j].high < a.list[i].high) {
          if (keepOnlyB) {
            ok = pushCopy(result, b.list[j]) && ok;
          }
          ++j;
        } else {
          if (inPlace) {
            static_cast<void>(result.push_back(std::move(a.list[i])));
            ok = combineInPlace(op, result.back(), b.list[j]) && ok;
          } else {
            static_cast<void>(result.emplace_back());
            ok = combineBuckets(op, a.list[i], b.list[j], result.back()) && ok;
          }
          if (result.back().empty()) {
            result.pop_back();
          }
          ++i;
          ++j;
        }
      }
      out.list = std::move(result);
      return ok;
    }

    /** The same set on both sides: a combinator of a with itself needs no walk. */
    bool combineSelf(Op op, Buckets & a, bool inPlace, Buckets & out) {
      if (op == Op::difference || op == Op::symmetric) {
        out.clear();
        return true;
      }
      return inPlace ? true : out.copyFrom(a);
    }

    bool run(Op op, Buckets & a, const Buckets & b, bool inPlace, Buckets & out) {
      return &a == &b ? combineSelf(op, a, inPlace, out) : combine(op, a, b, inPlace, out);
    }

  }  // namespace

  bool andInPlace(Buckets & a, const Buckets & b) { return run(Op::intersection, a, b, true, a); }
  bool orInPlace(Buckets & a, const Buckets & b) { return run(Op::unionOf, a, b, true, a); }
  bool xorInPlace(Buckets & a, const Buckets & b) { return run(Op::symmetric, a, b, true, a); }
  bool andNotInPlace(Buckets & a, const Buckets & b) { return run(Op::difference, a, b, true, a); }

  // The const_cast is sound: with inPlace false, combine only reads a.
  bool andOf(const Buckets & a, const Buckets & b, Buckets & out) {
    return run(Op::intersection, const_cast<Buckets &>(a), b, false, out);
  }
  bool orOf(const Buckets & a, const Buckets & b, Buckets & out) {
    return run(Op::unionOf, const_cast<Buckets &>(a), b, false, out);
  }
  bool xorOf(const Buckets & a, const Buckets & b, Buckets & out) {
    return run(Op::symmetric, const_cast<Buckets &>(a), b, false, out);
  }
  bool andNotOf(const Buckets & a, const Buckets & b, Buckets & out) {
    return run(Op::difference, const_cast<Buckets &>(a), b, false, out);
  }

  namespace {

    /** Calls visit(x, y) for each pair of buckets with the same high, in order; false from visit stops the walk. */
    template <typename Visit>
    void forCommon(const Buckets & a, const Buckets & b, Visit visit) {
      size_t i = 0, j = 0;
      while (i < a.list.size() && j < b.list.size()) {
        if (a.list[i].high < b.list[j].high) {
          ++i;
        } else if (b.list[j].high < a.list[i].high) {
          ++j;
        } else {
          if (!visit(a.list[i], b.list[j])) {
            return;
          }
          ++i;
          ++j;
        }
      }
    }

  }  // namespace

  uint64_t andCardinality(const Buckets & a, const Buckets & b) {
    uint64_t total = 0;
    forCommon(a, b, [&total](const Bucket & x, const Bucket & y) {
      total += andCardinalityBuckets(x, y);
      return true;
    });
    return total;
  }

  uint64_t orCardinality(const Buckets & a, const Buckets & b) {
    return a.cardinality() + b.cardinality() - andCardinality(a, b);
  }

  uint64_t andNotCardinality(const Buckets & a, const Buckets & b) { return a.cardinality() - andCardinality(a, b); }

  uint64_t xorCardinality(const Buckets & a, const Buckets & b) {
    return a.cardinality() + b.cardinality() - 2 * andCardinality(a, b);
  }

  bool isSubset(const Buckets & a, const Buckets & b) {
    size_t j = 0;
    for (const Bucket & bucket : a.list) {
      while (j < b.list.size() && b.list[j].high < bucket.high) {
        ++j;
      }
      if (j == b.list.size() || b.list[j].high != bucket.high ||
          !subsetBucket(bucket, b.list[j])) {
        return false;
      }
    }
    return true;
  }

  bool isEqual(const Buckets & a, const Buckets & b) {
    if (a.list.size() != b.list.size()) {
      return false;
    }
    for (size_t i = 0; i < a.list.size(); ++i) {
      if (a.list[i].high != b.list[i].high || !equalBuckets(a.list[i], b.list[i])) {
        return false;
      }
    }
    return true;
  }

  bool intersects(const Buckets & a, const Buckets & b) {
    bool found = false;
    forCommon(a, b, [&found](const Bucket & x, const Bucket & y) {
      found = intersectBuckets(x, y);
      return !found;
    });
    return found;
  }

}  // namespace bitmap64
