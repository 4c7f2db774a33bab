// What Node.js's deep equality sees of a RoaringBitmap64, as of a RoaringBitmap32 (see RoaringBitmap32/equality.cpp):
// an own, enumerable, read-only property under a symbol of the module's own, whose value is a view object with one
// enumerable accessor, `values`, giving the values as a BigUint64Array, ascending. Two bitmaps then compare equal
// exactly when they hold the same values, and the values are written out only when something reads them.
#include "RoaringBitmap64.h"
#include "guards.h"

namespace {

  void viewValuesGetter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
    RoaringBitmap64 * self = v8utils::unwrapHolder<RoaringBitmap64>(info.Data().As<v8::Object>());
    v8::Local<v8::BigUint64Array> array;
    if (self != nullptr && guards64::readable(self) && self->newValuesArray("values", array)) {
      info.GetReturnValue().Set(array);
    }
  }

  void valuesViewGetter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value> & info) {
    v8::Isolate * isolate = info.GetIsolate();
    v8::Local<v8::String> valuesName;
    if (!v8utils::internalString(isolate, "values").ToLocal(&valuesName)) {
      return;
    }
    v8::Local<v8::Object> view = v8::Object::New(isolate);
    if (view->SetNativeDataProperty(isolate->GetCurrentContext(), valuesName, viewValuesGetter, nullptr,
          v8compat::propertyHolder(info))
          .FromMaybe(false)) {
      info.GetReturnValue().Set(view);
    }
  }

}  // namespace

void RoaringBitmap64::addValuesView(v8::Isolate * isolate, v8::Local<v8::ObjectTemplate> instanceTemplate) {
  v8::Local<v8::String> description;
  if (!v8utils::internalString(isolate, "RoaringBitmap64 values").ToLocal(&description)) {
    return;
  }
  v8compat::setInstanceAccessor(instanceTemplate, v8::Symbol::New(isolate, description).As<v8::Name>(),
    valuesViewGetter, v8::ReadOnly, v8::SideEffectType::kHasSideEffect);
}
