// Stand-ins for the start-up actions that later work provides. Each logs
// "stand-in: <name>" and answers its owner's success value; the owner removes its entries
// here when its function lands.
#include <string>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "startup/cmdline.h"
#include "startup/framework.h"
#include "startup/initactions.h"
#include "startup/microportalhooks.h"
#include "startup/processlog.h"

namespace corvell {
namespace {

void LogStandIn(const std::string& name) {
  const std::string line = "stand-in: " + name;
  brantle::WriteDebugLog(line);
  WriteProcessLog(line);
}

// An action that answers `value`.
TInitAction Answer(const std::string& name, bool value) {
  return [name, value](TInitContext&) {
    LogStandIn(name);
    return value;
  };
}

}  // namespace

void AddStandIns(TInitActions& a) {
  // Framework (application framework).
  a["InitMainFrame"] = Answer("InitMainFrame", true);
  // The regional differences for the chosen company (their result does not stop start-up).
  a["ReDiffer"] = [](TInitContext&) {
    GetAppFrameWork().ReDiffer("");
    return true;
  };
  // Later work: upgrade notice, daemon, account data, assistant.
  for (const char* n : {"DaemonInitialize", "ShowRisewell", "RunZevoAccountTask", "ZevoAccountSYNCData",
                        "StartHelpAgent"})
    a[n] = Answer(n, true);
  // The main window's parts; the program puts the real ones in.
  for (const char* n : {"CreateMainForm", "SetFirstStartFlag", "EnableLoadDefaultTimer", "CefLoadLibDefault",
                        "ModuleWebReLoadProc"})
    a[n] = Answer(n, true);
  a["IsHelpAgentEnabled"] = Answer("IsHelpAgentEnabled", false);
}

namespace {
TMicroPortalHooks gMicroPortalHooks;
}  // namespace

void SetMicroPortalHooks(TMicroPortalHooks hooks) { gMicroPortalHooks = std::move(hooks); }

std::string MicroPortalSysConfigParam(std::string_view section, std::string_view key, std::string_view defaultValue) {
  if (gMicroPortalHooks.sysConfigParam) return gMicroPortalHooks.sysConfigParam(section, key, defaultValue);
  return std::string(defaultValue);
}

bool MicroPortalHasSysConfigKey(std::string_view section, std::string_view key) {
  return gMicroPortalHooks.hasSysConfigKey && gMicroPortalHooks.hasSysConfigKey(section, key);
}

std::string MicroPortalAppCode() { return gMicroPortalHooks.appCode ? gMicroPortalHooks.appCode() : std::string(); }

std::string CurrentSubAppCode() {
  return gMicroPortalHooks.currentSubAppCode ? gMicroPortalHooks.currentSubAppCode() : std::string();
}

// The shutdown's stand-ins.
void CloseAllDBConn() { LogStandIn("CloseAllDBConn"); }

}  // namespace corvell
