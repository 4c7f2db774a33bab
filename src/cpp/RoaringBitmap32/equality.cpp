// What Node.js's deep equality sees of a bitmap. assert.deepStrictEqual and util.isDeepStrictEqual compare the
// prototype and the own enumerable properties, string- and symbol-keyed, reading accessors; the string-keyed ones
// of a bitmap are only `size` and `isEmpty`. So every instance also has an own, enumerable, read-only property under
// a symbol of the module's own, whose value is a small view object with one enumerable accessor, `values`, that gives
// the values as a Uint32Array, ascending. Two bitmaps then compare equal exactly when they hold the same values,
// whatever their containers. The values are written out only when something reads `values`, so copying a bitmap's
// own properties (`{ ...bitmap }`) copies the view, not the values.
#include "RoaringBitmap32.h"

namespace {

  /** The view's `values`: its data is the bitmap object the view was made for. */
  void viewValuesGetter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
    v8::Local<v8::Object> bitmap = info.Data().As<v8::Object>();
    auto * self = v8utils::unwrapHolder<RoaringBitmap32>(bitmap);
    v8::Local<v8::Object> array;
    if (RoaringBitmap32::newValuesArray(self->addon, *self).ToLocal(&array)) {
      info.GetReturnValue().Set(array);
    }
  }

  void valuesViewGetter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
    v8::Isolate * isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::String> valuesName;
    if (!v8utils::internalString(isolate, "values").ToLocal(&valuesName)) {
      return;
    }
    v8::Local<v8::Object> view = v8::Object::New(isolate);
    if (view->SetNativeDataProperty(context, valuesName, viewValuesGetter, nullptr, v8compat::propertyHolder(info)).FromMaybe(false)) {
      info.GetReturnValue().Set(view);
    }
  }

}  // namespace

void RoaringBitmap32::addValuesView(v8::Isolate * isolate, v8::Local<v8::ObjectTemplate> instanceTemplate) {
  v8::Local<v8::String> description;
  if (!v8utils::internalString(isolate, "RoaringBitmap32 values").ToLocal(&description)) {
    return;
  }
  v8compat::setInstanceAccessor(instanceTemplate, v8::Symbol::New(isolate, description).As<v8::Name>(),
    valuesViewGetter, v8::ReadOnly, v8::SideEffectType::kHasSideEffect);
}
