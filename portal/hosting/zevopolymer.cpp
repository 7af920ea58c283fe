// The tax-view binder: module "01021" of the base application, loaded through the function
// controller (the module stays loaded there), and its six exports taken by name.
#include "hosting/zevopolymer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/moduleabi.h"
#include "brantle/records.h"
#include "win/library.h"

namespace corvell {

namespace {

// The cast is unchecked, so T has to match the export's real signature. A name the module lacks
// gives a null pointer, which the callers test before each call.
template <typename T>
T Export(std::uintptr_t handle, const char* name) {
  return reinterpret_cast<T>(win::GetProcAddress(reinterpret_cast<win::HMODULE>(handle), name));
}

}  // namespace

TZevoPolymer::TZevoPolymer() { Bind(); }

bool TZevoPolymer::Bind() {
  // Everything is cleared before the load, so a repeated Bind that fails leaves no pointers from
  // an earlier binding behind.
  ModuleHandle = 0;
  InitParamsProc = nullptr;
  ChildViewsProc = nullptr;
  NavbarViewProc = nullptr;
  MenuBarViewProc = nullptr;
  MenusViewProc = nullptr;
  SysProcessProc = nullptr;
  const brantle::ModuleRec* rec = brantle::LoadAppMoudle(brantle::FrameTables().Const_BaseAppCode, kTaxViewModuleCode);
  if (!rec || rec->Handle == 0) return false;
  ModuleHandle = rec->Handle;
  InitParamsProc = Export<TInitParamsProc>(ModuleHandle, "IniteVarnsParams");
  ChildViewsProc = Export<TChildViewsProc>(ModuleHandle, "GeteVarnsChildViews");
  NavbarViewProc = Export<TNavbarViewProc>(ModuleHandle, "GeteVarnsNavbarView");
  MenuBarViewProc = Export<TMenuBarViewProc>(ModuleHandle, "GeteVarnsMenuBarView");
  MenusViewProc = Export<TMenusViewProc>(ModuleHandle, "GeteVarnsMenusView");
  SysProcessProc = Export<TSysProcessProc>(ModuleHandle, "GetSysProcess");
  // True tells only that the module has a handle; each export pointer still needs its own null
  // test.
  return true;
}

int TZevoPolymer::InitParams(std::string& params) {
  if (!InitParamsProc) return -1;
  char* buffer = VuskGetMem(kInitParamsBufferSize);
  if (!buffer) return -1;
  // One byte is kept for the terminator: a 600-character text is cut to 499 characters, with the
  // zero at index 499.
  const std::size_t n = std::min(params.size(), kInitParamsBufferSize - 1);
  std::memcpy(buffer, params.data(), n);
  buffer[n] = '\0';
  // Holds a reference to the pointer, not a copy, so what is freed on leaving is whatever buffer
  // points to after the module's call.
  struct TFree {
    char*& b;
    ~TFree() { VuskFreeMem(b); }
  } release{buffer};
  return InitParamsProc(&buffer);
}

IChildViewList* TZevoPolymer::GetChildViews(std::string_view path) {
  IChildViewList* out = nullptr;
  // A string_view need not end in a zero, hence the temporary string. It lives until the call
  // returns, so the path pointer is valid only that long.
  if (ChildViewsProc) ChildViewsProc(&out, std::string(path).c_str());
  return out;
}

INavigatorViewModel* TZevoPolymer::GetNavbarView(std::string_view path) {
  INavigatorViewModel* out = nullptr;
  if (NavbarViewProc) NavbarViewProc(&out, std::string(path).c_str());
  return out;
}

IMenuBarViewModel* TZevoPolymer::GetMenuBarView(std::string_view path) {
  IMenuBarViewModel* out = nullptr;
  if (MenuBarViewProc) MenuBarViewProc(&out, std::string(path).c_str());
  return out;
}

IMenusViewModel* TZevoPolymer::GetMenusView(std::string_view path, std::string_view viewId) {
  IMenusViewModel* out = nullptr;
  if (MenusViewProc) MenusViewProc(&out, std::string(path).c_str(), std::string(viewId).c_str());
  return out;
}

ISysProcess* TZevoPolymer::GetSysProcess(std::string_view fileName) {
  ISysProcess* out = nullptr;
  if (SysProcessProc) SysProcessProc(&out, std::string(fileName).c_str());
  return out;
}

TZevoPolymer* GetZevoPolymer() {
  // The constructor binds once, on the first call; if that fails, later calls return the same
  // unbound object until someone calls Bind again.
  static TZevoPolymer polymer;
  return &polymer;
}

}  // namespace corvell
