/*
 * Loads the browser-host library when one of its functions is first needed and passes calls on to
 * its exports. Each public method asks Bind() for its export by name, casts the address to the
 * matching type and calls it with C strings and 0 or 1 for flags. Load errors and missing exports
 * come out as exceptions before the export is called.
 */
#include "browser/cefhost/wickviewlib.h"

#include <stdexcept>

#include "browser/webshow.h"
#include "win/files.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell::cefhost {

namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TWickview::TWickview(std::string fileName) : fileName_(std::move(fileName)) {}

void* TWickview::Bind(const char* exportName) {
  // The lock covers loading and lookup only; the export itself runs after it is released.
  std::lock_guard lock(mutex_);
  if (!module_) {
    std::string path = fileName_;
    module_ = win::LoadLibrary(path);
    // Only the default name has fallbacks. path follows the last file tried, so the error names
    // that one. module_ stays null on failure, and the next call searches again.
    if (!module_ && fileName_ == "Wickview.dll") {
      path = GetCommonBrowserDir() + "Wickview.so";
      if (!win::FileExists(path)) path = win::InstallDir() + "CefLib/Wickview.so";
      module_ = win::LoadLibrary(path);
    }
    if (!module_) throw std::runtime_error(path + "未找到！");
    loadedFile_ = win::GetModuleFileName(module_);
    if (loadedFile_.empty()) loadedFile_ = path;
  }
  void* proc = win::GetProcAddress(module_, exportName);
  if (!proc) throw std::runtime_error(BaseName(loadedFile_) + "的函数" + exportName + "未找到！");
  return proc;
}

void TWickview::CreateWebbrowser(TResultRecord& result, win::HWND parent, const TStartRecord& start) {
  auto proc = reinterpret_cast<TCreateWebbrowserProc>(Bind("CreateWebbrowser"));
  proc(result.data(), parent, start.data());
}

void TWickview::OpenUrlEx(win::HWND host, const std::string& url, bool useIe) {
  auto proc = reinterpret_cast<TOpenUrlExProc>(Bind("OpenUrlEx"));
  proc(host, url.c_str(), useIe ? 1 : 0);
}

int TWickview::ExecuteJavaScript(win::HWND host, int webId, const std::string& script, bool useIe) {
  auto proc = reinterpret_cast<TExecuteJavaScriptProc>(Bind("ExecuteJavaScript"));
  return proc(host, webId, script.c_str(), useIe ? 1 : 0);
}

std::uint8_t* TWickview::getPProcData(int index) {
  auto proc = reinterpret_cast<TGetPProcDataProc>(Bind("getPProcData"));
  return static_cast<std::uint8_t*>(proc(index));
}

TWickview& Wickview() {
  // Never deleted, so the binding can still be used while other statics are destroyed at exit.
  static TWickview* instance = new TWickview();
  return *instance;
}

}  // namespace corvell::cefhost
