#ifndef BITMAP32_CORE_SPARSE_CODEC_H
#define BITMAP32_CORE_SPARSE_CODEC_H

// The byte forms of the compact form (sparse_values.h), byte for byte the library's for the same set.

#include "bitmap_codec.h"
#include "sparse_values.h"

namespace bitmap32 {
  namespace sparse {

    /** layoutOf for the compact form. */
    SerializedLayout layoutOf(const SparseValues & values, bool portable);

    /** writeSerialized for the compact form and its layout. */
    void writeSerialized(const SparseValues & values, const SerializedLayout & layout, unsigned char * out);

    /**
     * Decodes either byte form into out (inactive) when the image is well formed and its set qualifies: true then.
     * False for everything else, out inactive: the caller decodes the bytes as usual (decodeBitmap), which also
     * gives each refused image its error. Reads only the given bytes; safe on any thread.
     */
    bool decode(const unsigned char * data, size_t length, bool portable, SparseValues & out);

  }  // namespace sparse
}  // namespace bitmap32

#endif
