#include <QLocale>

#include <string>

#include "brantle/config.h"
#include "startup/initactions.h"
#include "win/kernel.h"
#include "win/paths.h"

namespace corvell {

bool AllowCopyDataMessages() { return true; }

bool ForeignProgramFound() {
  if (brantle::GetSysConfigParam("individuation", "Check3rdExeCall", "0") != "1") return false;
  const std::string name = brantle::GetSysConfigParam("individuation", "3rdExeName", "");
  if (name.empty()) return false;
  const std::string dir = win::ProgramDir();
  return win::FileExists(dir + name) || win::FileExists(dir + "..\\" + name);
}

void SetSafeEnterEvent() {
  win::HANDLE h = win::CreateEvent(nullptr, true, false, "LQMH30_SafeEnter");
  if (!h) return;
  win::SetEvent(h);
  win::CloseHandle(h);
}

bool IsChineseSystemLanguage() { return QLocale::system().language() == QLocale::Chinese; }

void AddOwnActions(TInitActions& a) {
  a["ChangeWindowMessageFilter"] = [](TInitContext&) { return AllowCopyDataMessages(); };
  a["ForeignProgramCheck"] = [](TInitContext&) { return ForeignProgramFound(); };
  a["SetSafeEnterEvent"] = [](TInitContext&) {
    SetSafeEnterEvent();
    return true;
  };
  a["IsChineseEnvironment"] = [](TInitContext&) { return IsChineseSystemLanguage(); };
}

TInitActions DefaultInitActions() {
  TInitActions a;
  AddStandIns(a);
  AddOwnActions(a);
  return a;
}

}  // namespace corvell
