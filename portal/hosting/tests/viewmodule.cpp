// A view module for the container's tests. Every export appends "<export>|<text in>" to
// the file named by VIEWMODULE_LOG; web shows answer an address, the external login
// answers "continue=" followed by VIEWMODULE_CONTINUE.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "brantle/moduleabi.h"

namespace {

void Record(const std::string& line) {
  const char* path = std::getenv("VIEWMODULE_LOG");
  if (path && *path) std::ofstream(path, std::ios::app) << line << "\n";
}

// Treats a null argument and a null buffer alike as empty text, so the exports can log whatever
// they are given.
std::string In(char** buf) { return (buf && *buf) ? std::string(*buf) : std::string(); }

void Put(char** buf, const std::string& text) { brantle::PutModuleText(buf, text); }

// The shared body of the simple exports: log the incoming text and report success.
bool Text(const char* name, char** text) {
  Record(std::string(name) + "|" + In(text));
  return true;
}

}  // namespace

#define VIEW_EXPORT extern "C" __attribute__((visibility("default")))

VIEW_EXPORT bool InitSubApp(std::intptr_t, char** text) { return Text("InitSubApp", text); }
VIEW_EXPORT bool InitChild(std::intptr_t, char** text) { return Text("InitChild", text); }
VIEW_EXPORT bool InitFails(std::intptr_t, char** text) {
  // The incoming text is logged before Put replaces it in the same buffer; the other order would
  // log the refusal instead.
  Text("InitFails", text);
  Put(text, "ResultMsgStr=init refused;");
  return false;
}
VIEW_EXPORT bool InitCompany(std::intptr_t, char** text) { return Text("InitCompany", text); }
VIEW_EXPORT bool FreeView(std::intptr_t, char** text) { return Text("FreeView", text); }
VIEW_EXPORT bool FreeCompany(std::intptr_t, char** text) { return Text("FreeCompany", text); }
VIEW_EXPORT bool FreeThrows(std::intptr_t, char** text) {
  // Logged before the throw, so a test can see that the call was made although it failed.
  Text("FreeThrows", text);
  throw std::runtime_error("free failed");
}
VIEW_EXPORT bool FreeDLLProc(std::intptr_t, char** text) { return Text("FreeDLLProc", text); }

VIEW_EXPORT bool ShowView(std::intptr_t, win::HWND parent, char** params) {
  // The handle's value differs between runs, so the log just says whether a parent was given.
  Record("ShowView|" + In(params) + "|" + (parent ? "parent" : "none"));
  return true;
}
VIEW_EXPORT bool WebShow(std::intptr_t, char** url, char** webArg, char** params) {
  Record("WebShow|" + In(params));
  Put(url, "about:blank");
  Put(webArg, "");
  return true;
}
// The params buffer carries the request in and the answer out, so it is logged first. Without the
// variable the answer is "continue=0".
VIEW_EXPORT bool Login3rdPartSysEx(std::intptr_t, win::HWND, char** params) {
  Record("Login3rdPartSysEx|" + In(params));
  const char* c = std::getenv("VIEWMODULE_CONTINUE");
  Put(params, std::string("continue=") + (c ? c : "0"));
  return true;
}

// The global's destructor runs when the library is unloaded, or at process exit if it stays
// loaded. Its line has no '|', which is why ViewsTest::Count also accepts an exact match.
struct TLifetime {
  ~TLifetime() { Record("unloaded"); }
} gLifetime;
