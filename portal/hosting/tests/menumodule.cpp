// A module for the menu command tests: the view exports of a sub-application and a few
// functions. Every export appends "<export>|<text in>" to the file named by VIEWMODULE_LOG.
// The external login answers the text of MENUMODULE_LOGIN (and fails when it is "fail").
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "brantle/moduleabi.h"

namespace {

void Record(const std::string& line) {
  const char* path = std::getenv("VIEWMODULE_LOG");
  if (path && *path) std::ofstream(path, std::ios::app) << line << "\n";
}

std::string In(char** buf) { return (buf && *buf) ? std::string(*buf) : std::string(); }

bool Text(const char* name, char** text) {
  Record(std::string(name) + "|" + In(text));
  return true;
}

}  // namespace

#define MENU_EXPORT extern "C" __attribute__((visibility("default")))

MENU_EXPORT bool InitSubApp(std::intptr_t, char** text) { return Text("InitSubApp", text); }
MENU_EXPORT bool InitCompany(std::intptr_t, char** text) { return Text("InitCompany", text); }
MENU_EXPORT bool FreeView(std::intptr_t, char** text) { return Text("FreeView", text); }
MENU_EXPORT bool FreeCompany(std::intptr_t, char** text) { return Text("FreeCompany", text); }
MENU_EXPORT bool FreeDLLProc(std::intptr_t, char** text) { return Text("FreeDLLProc", text); }
MENU_EXPORT bool ShowView(std::intptr_t, win::HWND, char** params) { return Text("ShowView", params); }

// A window function that opens nothing.
MENU_EXPORT bool FuncRun(std::intptr_t, win::HWND, char** params) { return Text("FuncRun", params); }
// A function that asks the menu to leave its entry unselected.
MENU_EXPORT bool FuncNoSelect(std::intptr_t, win::HWND, char** params) {
  Text("FuncNoSelect", params);
  brantle::PutModuleText(params, In(params) + ";CanSelect=0");
  return true;
}

MENU_EXPORT bool Login3rdPartSysEx(std::intptr_t, win::HWND, char** params) {
  Text("Login3rdPartSysEx", params);
  const char* answer = std::getenv("MENUMODULE_LOGIN");
  const std::string a = answer ? answer : "";
  if (a == "fail") {
    brantle::PutModuleText(params, "ResultMsgStr=login refused;");
    return false;
  }
  brantle::PutModuleText(params, a);
  return true;
}
