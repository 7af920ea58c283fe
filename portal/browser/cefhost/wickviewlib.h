#pragma once
// The browser-host library "Wickview.dll" ("Wickview.so") and its four exports, bound on
// first use. Free of Qt.
#include <cstdint>
#include <mutex>
#include <string>

#include "browser/cefhost/cefrecords.h"
#include "win/window.h"

// The exports, as the library defines them.
extern "C" {
// Makes a host window for the panel from the start record; fills the result record.
using TCreateWebbrowserProc = void (*)(std::uint8_t* result, win::HWND parent, const std::uint8_t* start);
using TOpenUrlExProc = void (*)(win::HWND host, const char* url, int useIe);
using TExecuteJavaScriptProc = int (*)(win::HWND host, int webId, const char* script, int useIe);
// Index 1: the event data (kEventDataSize bytes); nullptr for other indexes.
using TGetPProcDataProc = void* (*)(int index);
}

namespace corvell::cefhost {

class TWickview {
 public:
  // The library's name; the default is searched as the portal searches it: the standard
  // search path, then GetCommonBrowserDir(), or when the file is not there the program
  // folder's "CefLib/".
  explicit TWickview(std::string fileName = "Wickview.dll");

  // A library that cannot be loaded throws std::runtime_error(path + "未找到！"); a missing
  // export throws (library file name + "的函数" + export + "未找到！"). The library stays loaded.
  void CreateWebbrowser(TResultRecord& result, win::HWND parent, const TStartRecord& start);
  void OpenUrlEx(win::HWND host, const std::string& url, bool useIe);
  int ExecuteJavaScript(win::HWND host, int webId, const std::string& script, bool useIe);
  std::uint8_t* getPProcData(int index);

 private:
  void* Bind(const char* exportName);

  std::mutex mutex_;
  std::string fileName_;
  std::string loadedFile_;
  void* module_ = nullptr;
};

// The process's binding of "Wickview.dll", made on first use.
TWickview& Wickview();

}  // namespace corvell::cefhost
