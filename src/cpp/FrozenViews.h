#ifndef BITMAP32_FROZENVIEWS_H
#define BITMAP32_FROZENVIEWS_H

// What the frozen views of both classes share. The bytes a view reads: JavaScript must no longer be able to write
// them once they are checked, so a buffer is taken over (detached) when it is safe to take, and the image is copied
// otherwise. And the isFrozen getter of each class.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/engine/frozen.h"
#include "v8utils.h"

namespace frozenviews {

  enum class Held { ok, notBytes, invalid, outOfMemory };

  /** The length of the image at the start of data[0, length), 0 when there is none: the class's header walk. */
  using SizeOf = uint64_t (*)(const unsigned char * data, size_t length);

  /**
   * Holds the image at the start of value (a Uint8Array, Int8Array or Uint8ClampedArray) for a view: taken over when
   * the array spans the whole of a non-shared, detachable, fixed-length buffer and the image fills it (or handOver),
   * else copied into memory of the module's own, aligned for every container kind. image and imageBytes then tell
   * where the held image lies. Empty bytes are held as they are (imageBytes 0), with nothing taken.
   */
  Held hold(v8::Isolate * isolate, v8::Local<v8::Value> value, bool handOver, SizeOf sizeOf,
    bitmap32::SharedRef<const bitmap32::engine::FrozenBytes> & owner, const unsigned char *& image, size_t & imageBytes);

  /** isFrozen, after the methods: a getter on the prototype, so that instances keep their own properties. */
  void addIsFrozenAccessor(v8::Isolate * isolate, v8::Local<v8::FunctionTemplate> ctorTemplate,
    v8::FunctionCallback getter, v8::Local<v8::Value> data);

}  // namespace frozenviews

#endif
