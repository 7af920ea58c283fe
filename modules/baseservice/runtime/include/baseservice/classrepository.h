#pragma once
// The class repository: a process-wide list of (name, class) pairs through which view
// modules publish the classes of their views ("dunlin_view_01-01-01-00") and find them
// again. The base service module implements it; others reach it by its identifier.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "baseservice/businessobject.h"
#include "sorrel/intf.h"

namespace baseservice {

// A class reference: the address of a static record of the registering module that
// describes the class (it lives as long as that module). The repository never looks
// inside it.
using TClassReference = const void*;

class IClassRepository : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{9653ACE2-C8FB-43B6-8829-003E725E081E}");
  // Adds the pair unless the name is present already (ignoring ASCII case): the first
  // registration of a name stays.
  virtual void Register(TClassReference classRef, std::string_view name) = 0;
  // The class registered under the name (ignoring ASCII case), or null.
  virtual TClassReference Find(std::string_view name) = 0;

 protected:
  ~IClassRepository() = default;
};

// One lock around every registration and lookup, so any thread may use it.
class TClassRepositoryServiceImpl : public TImplements<TBusinessObject, IClassRepository> {
 public:
  void Register(TClassReference classRef, std::string_view name) override;
  TClassReference Find(std::string_view name) override;

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, TClassReference> classes_;  // by upper-cased name
};

// The record under which the module registers the class.
extern const sorrel::ServiceClass ClassRepositoryServiceClass;

}  // namespace baseservice
