#pragma once
// Base of the wrappers of outside libraries: keeps the library's file name and module
// handle, loads the library when its file exists, lets descendants bind their entry points
// in BindProcs and frees the library on destruction.
//
// C++ does not dispatch virtual calls to a descendant while its base is being constructed,
// so the load that binds the descendant's entry points runs after construction: create
// wrappers with TBaseDll::Create<T>(...), or call Load() at the end of the descendant's
// constructor. Load() runs once; there is no reload.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "win/library.h"

namespace corvell {

class TBaseDll {
 public:
  explicit TBaseDll(std::string fileName);
  virtual ~TBaseDll();
  TBaseDll(const TBaseDll&) = delete;
  TBaseDll& operator=(const TBaseDll&) = delete;

  // Constructs a T (a descendant) and loads its library.
  template <typename T, typename... A>
  static std::unique_ptr<T> Create(A&&... args) {
    auto p = std::make_unique<T>(std::forward<A>(args)...);
    p->Load();
    return p;
  }

  // When nothing was loaded yet and the file exists: LoadLibrary, then BindProcs with the
  // handle it returned (nullptr when the load failed). A missing file binds nothing.
  void Load();

  win::HMODULE Handle() const { return handle_; }
  const std::string& FileName() const { return fileName_; }

 protected:
  // Descendants look up their exports here; they must leave them unset for a null handle.
  virtual void BindProcs(win::HMODULE handle) {}
  // Descendants reset their entry points here; the base never calls it.
  virtual void ClearProcs() {}

 private:
  void Unload();

  std::string fileName_;
  win::HMODULE handle_ = nullptr;
  bool loadTried_ = false;
};

// "1.2.3" -> "V01.2.003", "v10.5.12" -> "V10.5.012": three parts of at most 999, padded to
// the widths 2, 1 and 3 so that normalised versions compare as plain text; "" for any other
// text.
std::string NormalizeVersion(std::string_view text);

}  // namespace corvell
