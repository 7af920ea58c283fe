#pragma once
// JSON data binding: typed objects over the JSON objects of one document. A binding wraps
// one object of the document and reads and writes its members by key; a list binding
// wraps one array and hands out its elements as bindings of a chosen class. Members the
// binding classes do not name stay in the document as they were.
//
// Bindings share the document: a binding (or list) keeps it alive, and stays valid when
// the document changes around it. Values a list or a setter removes are kept by the
// document until it goes, so a binding of a removed element still reads what it held.
// Not locked: one document belongs to one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sorrel/intf.h"

namespace brantle {

using TJson = nlohmann::json;

// The document every binding of it shares: the root value and the values removed from it.
struct TJsonDocument {
  TJson root;
  std::vector<std::unique_ptr<TJson>> removed;
  // Keeps a value that leaves the document (its inner objects stay where they are).
  void Keep(TJson&& value);
};

// The place of one JSON object: the document and the object itself.
struct TJsonObjectRef {
  std::shared_ptr<TJsonDocument> document;
  TJson::object_t* object = nullptr;

  // An empty object in a new document of its own.
  static TJsonObjectRef NewObject();
  // The object `value` (a value of `document`), or an empty object of its own when
  // `value` is not an object.
  static TJsonObjectRef Of(const std::shared_ptr<TJsonDocument>& document, TJson& value);

  // The key's text: "" when missing, the string itself, else the value's compact JSON text.
  std::string GetString(std::string_view key) const;
  void SetString(std::string_view key, std::string_view value) const;
  bool Exists(std::string_view key) const;
  // The array under the key. A missing key gets an empty array first (in this document);
  // a value that is not an array gives an empty array of its own and stays as it is.
  TJson::array_t* ArrayAt(std::string_view key, std::shared_ptr<TJsonDocument>& arrayDocument) const;
  std::string ToJsonText() const;
};

// ---- Interfaces ----

// The base binding's operations; every binding interface begins with them.
class IJsonDataBinding : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{5A0BDB26-A7DA-4D25-A4E7-D3DBE257CCCA}");
  // The member's text ("" when missing; a value that is not a string gives its JSON text).
  virtual std::string GetString(std::string_view key) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual bool Exists(std::string_view key) = 0;
  // The wrapped object as compact JSON text.
  virtual std::string ToJsonText() = 0;

 protected:
  ~IJsonDataBinding() = default;
};

// The list binding's operations; every typed list interface begins with them. Indexes run
// from 0; an index out of range gives nullptr (Item) or false.
class IJsonDataBindingList : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{E7C0903A-7EF1-4F92-9868-7938F811881F}");
  virtual int Count() = 0;
  // The element as a binding of the list's item class. An element that is not an object
  // reads as an empty object of its own.
  virtual sorrel::Ref<IJsonDataBinding> Item(int index) = 0;
  // A new empty object at the end, or before `index` (0..Count()).
  virtual sorrel::Ref<IJsonDataBinding> Add() = 0;
  virtual sorrel::Ref<IJsonDataBinding> Insert(int index) = 0;
  virtual bool Delete(int index) = 0;
  virtual void Clear() = 0;

 protected:
  ~IJsonDataBindingList() = default;
};

// ---- The binding base ----
// `Intf` is the binding's interface (IJsonDataBinding or one that begins with it). A
// subclass answers further identifiers by overriding FindInterface.
template <class Intf = IJsonDataBinding>
class TJsonDataBinding : public Intf {
 public:
  explicit TJsonDataBinding(TJsonObjectRef node) : node_(std::move(node)) {}
  TJsonDataBinding() : node_(TJsonObjectRef::NewObject()) {}
  virtual ~TJsonDataBinding() = default;

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = FindInterface(iid);
    if (!*object) return sorrel::E_NOINTERFACE;
    this->AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++refs_; }
  int32_t Release() noexcept override {
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  std::string GetString(std::string_view key) override { return node_.GetString(key); }
  void SetString(std::string_view key, std::string_view value) override { node_.SetString(key, value); }
  bool Exists(std::string_view key) override { return node_.Exists(key); }
  std::string ToJsonText() override { return node_.ToJsonText(); }

  const TJsonObjectRef& Node() const { return node_; }

 protected:
  virtual void* FindInterface(const sorrel::TGUID& iid) {
    if (iid == sorrel::IInterface::IID || iid == IJsonDataBinding::IID)
      return static_cast<IJsonDataBinding*>(static_cast<Intf*>(this));
    if (iid == Intf::IID) return static_cast<Intf*>(this);
    return nullptr;
  }

  // The list property of a key: made on first access (see TJsonObjectRef::ArrayAt), then
  // the same list object on later accesses.
  template <class TList>
  sorrel::Ref<TList> ListProperty(std::string_view key, sorrel::Ref<TList>& cache) {
    if (!cache) {
      std::shared_ptr<TJsonDocument> doc;
      TJson::array_t* array = node_.ArrayAt(key, doc);
      cache = sorrel::Ref<TList>(new TList(doc, array));
    }
    return cache;
  }

 private:
  TJsonObjectRef node_;
  int32_t refs_ = 0;
};

// ---- The list binding ----
// Makes the binding of one element (an object of the document).
using TJsonItemFactory = std::function<sorrel::Ref<IJsonDataBinding>(TJsonObjectRef)>;

template <class Intf = IJsonDataBindingList>
class TJsonDataBindingList : public Intf {
 public:
  TJsonDataBindingList(std::shared_ptr<TJsonDocument> document, TJson::array_t* array, TJsonItemFactory factory)
      : document_(std::move(document)), array_(array), factory_(std::move(factory)) {}
  virtual ~TJsonDataBindingList() = default;

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (iid == sorrel::IInterface::IID || iid == IJsonDataBindingList::IID)
      *object = static_cast<IJsonDataBindingList*>(static_cast<Intf*>(this));
    else if (iid == Intf::IID)
      *object = static_cast<Intf*>(this);
    if (!*object) return sorrel::E_NOINTERFACE;
    this->AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++refs_; }
  int32_t Release() noexcept override {
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  int Count() override { return static_cast<int>(array_->size()); }
  sorrel::Ref<IJsonDataBinding> Item(int index) override {
    if (index < 0 || index >= Count()) return {};
    return factory_(TJsonObjectRef::Of(document_, (*array_)[static_cast<std::size_t>(index)]));
  }
  sorrel::Ref<IJsonDataBinding> Add() override { return Insert(Count()); }
  sorrel::Ref<IJsonDataBinding> Insert(int index) override {
    if (index < 0 || index > Count()) return {};
    auto it = array_->insert(array_->begin() + index, TJson::object());
    return factory_(TJsonObjectRef::Of(document_, *it));
  }
  bool Delete(int index) override {
    if (index < 0 || index >= Count()) return false;
    auto it = array_->begin() + index;
    document_->Keep(std::move(*it));
    array_->erase(it);
    return true;
  }
  void Clear() override {
    for (TJson& v : *array_) document_->Keep(std::move(v));
    array_->clear();
  }

 private:
  std::shared_ptr<TJsonDocument> document_;
  TJson::array_t* array_;
  TJsonItemFactory factory_;
  int32_t refs_ = 0;
};

// The factory of a binding class constructed from a TJsonObjectRef.
template <class TItem>
TJsonItemFactory JsonItemFactory() {
  return [](TJsonObjectRef node) { return sorrel::Ref<IJsonDataBinding>(new TItem(std::move(node))); };
}

// Parses JSON text into a new document (nlohmann's parser; raises nlohmann::json::exception
// for malformed text).
std::shared_ptr<TJsonDocument> ParseJsonDocument(std::string_view text);

}  // namespace brantle
