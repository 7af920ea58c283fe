// JSON data binding (see brantle/jsonbinding.h).
#include "brantle/jsonbinding.h"

namespace brantle {

// Moving a TJson hands over its heap-allocated object or array, so the raw pointers held by
// bindings stay valid while the kept value lives in removed.
void TJsonDocument::Keep(TJson&& value) {
  // Only objects and arrays can be wrapped by bindings; plain values simply go.
  if (value.is_object() || value.is_array()) removed.push_back(std::make_unique<TJson>(std::move(value)));
}

TJsonObjectRef TJsonObjectRef::NewObject() {
  TJsonObjectRef ref;
  ref.document = std::make_shared<TJsonDocument>();
  ref.document->root = TJson::object();
  // This raw pointer stays valid only as long as the document does, which is why each reference
  // also shares ownership of it.
  ref.object = ref.document->root.get_ptr<TJson::object_t*>();
  return ref;
}

// A null document or a value that is not an object yields a new, separate object, so writes
// through that reference do not reach the value passed in.
TJsonObjectRef TJsonObjectRef::Of(const std::shared_ptr<TJsonDocument>& document, TJson& value) {
  if (!document || !value.is_object()) return NewObject();
  TJsonObjectRef ref;
  ref.document = document;
  ref.object = value.get_ptr<TJson::object_t*>();
  return ref;
}

std::string TJsonObjectRef::GetString(std::string_view key) const {
  auto it = object->find(std::string(key));
  if (it == object->end()) return {};
  if (it->second.is_string()) return it->second.get_ref<const std::string&>();
  // Other types come back as compact JSON: the number 5 as "5", null as "null". Invalid UTF-8 is
  // replaced instead of throwing.
  return it->second.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

void TJsonObjectRef::SetString(std::string_view key, std::string_view value) const {
  TJson& slot = (*object)[std::string(key)];
  // An object or array a binding may still wrap stays alive with the document.
  if (slot.is_object() || slot.is_array()) document->Keep(std::move(slot));
  slot = std::string(value);
}

bool TJsonObjectRef::Exists(std::string_view key) const { return object->find(std::string(key)) != object->end(); }

// A missing key gets an empty array inside this document. A value of another type is left
// untouched, and the caller receives a detached array; arrayDocument must be held while the
// pointer is used, as it owns the array.
TJson::array_t* TJsonObjectRef::ArrayAt(std::string_view key, std::shared_ptr<TJsonDocument>& arrayDocument) const {
  auto it = object->find(std::string(key));
  if (it == object->end()) it = object->emplace(std::string(key), TJson::array()).first;
  if (it->second.is_array()) {
    arrayDocument = document;
    return it->second.get_ptr<TJson::array_t*>();
  }
  arrayDocument = std::make_shared<TJsonDocument>();
  arrayDocument->root = TJson::array();
  return arrayDocument->root.get_ptr<TJson::array_t*>();
}

std::string TJsonObjectRef::ToJsonText() const {
  return TJson(*object).dump(-1, ' ', false, TJson::error_handler_t::replace);
}

std::shared_ptr<TJsonDocument> ParseJsonDocument(std::string_view text) {
  auto doc = std::make_shared<TJsonDocument>();
  // Malformed text makes the parser throw, so callers never receive a half-filled document.
  doc->root = TJson::parse(text.begin(), text.end());
  return doc;
}

}  // namespace brantle
