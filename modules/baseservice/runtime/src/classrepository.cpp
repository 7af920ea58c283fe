/*
 * Maps names to class references under one mutex. Names are folded to ASCII upper case when stored
 * and when looked up, so "Abc" and "ABC" are the same entry, and an unknown name gives null.
 */
#include "baseservice/classrepository.h"

#include "win/text.h"

namespace baseservice {

void TClassRepositoryServiceImpl::Register(TClassReference classRef, std::string_view name) {
  std::string key = win::AsciiUpper(name);
  // The key is built before locking, so the mutex covers just the map access.
  std::lock_guard<std::mutex> lock(mutex_);
  classes_.try_emplace(std::move(key), classRef);  // a present name keeps its class
}

TClassReference TClassRepositoryServiceImpl::Find(std::string_view name) {
  const std::string key = win::AsciiUpper(name);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = classes_.find(key);
  return it == classes_.end() ? nullptr : it->second;
}

namespace {
constexpr sorrel::TGUID kClassRepositoryIids[] = {IClassRepository::IID, IBusinessObject::IID};
}

const sorrel::ServiceClass ClassRepositoryServiceClass{
    "TClassRepositoryServiceImpl", &CreateBusinessObject<TClassRepositoryServiceImpl>, kClassRepositoryIids};

}  // namespace baseservice
