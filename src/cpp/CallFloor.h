#ifndef BITMAP32_CALLFLOOR_H
#define BITMAP32_CALLFLOOR_H

#include "AddonData.h"

/**
 * The cost of a native method call on this host, for the benchmark: an object under exports[Symbol.for('bitmap32.callFloor')] whose
 * method `has` does what RoaringBitmap32.prototype.has does around the lookup (receiver check through the
 * signature, argument check, reading the record out of the holder) and then answers false. has minus this is the
 * lookup. Its method `fastHas` does the same with a fast function beside the callback, as has does: the floor of a
 * call from optimized code.
 */
void CallFloor_Init(AddonData * addon, v8::Local<v8::Object> exports);

#endif
