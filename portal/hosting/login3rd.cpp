// The external-system login of a menu command: module "01014" of the base application
// logs the user in to the external system and may answer a page to show.
#include <algorithm>
#include <exception>
#include <string>

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/moduleabi.h"
#include "hosting/appcontainer.h"
#include "hosting/containercfg.h"
#include "hosting/mainframeservices.h"
#include "hosting/menucommand.h"
#include "hosting/subappview.h"
#include "startup/paramstr.h"
#include "viewmodel/execprop.h"
#include "win/library.h"

namespace corvell {
namespace {

// Hands a parameter text to the login module's exported function in a buffer and reads the answer
// out of that same buffer. A refusal is logged, a positive answer may open an external page, and
// an exception raised during the call or while the answer is handled becomes a false result.
// LoginExternalSystem is the menu command's way in and passes on the command's application code
// and parameters.
constexpr const char* kLoginModuleCode = "01014";
constexpr const char* kLoginExport = "Login3rdPartSysEx";

}  // namespace

bool TAppContainer::Login3rdPartSys(std::string_view appCode, std::string_view params) {
  std::string errorText = "系统错误：[70017037]登录第三方软件发生异常：。";
  const brantle::ModuleRec* m = brantle::LoadAppMoudle(brantle::FrameTables().Const_BaseAppCode, kLoginModuleCode);
  if (!m || !m->Handle) return false;
  auto proc = reinterpret_cast<TModuleShowProc>(
      win::GetProcAddress(reinterpret_cast<win::HMODULE>(m->Handle), kLoginExport));
  if (!proc) return false;

  const std::string text = SetParamValue(params, "AppCode", appCode);
  // The module's buffer holds 5,120 bytes, or the whole text when it is longer.
  char* buffer = VuskGetMem(std::max(brantle::kModuleTextBufferSize, text.size() + 1));
  bool ok = false;
  try {
    if (buffer) {
      std::copy(text.begin(), text.end(), buffer);
      buffer[text.size()] = '\0';
    }
    // The buffer goes in by address, so the module may put another pointer in its place. The
    // answer is read from, and VuskFreeMem called on, whatever the pointer holds afterwards.
    const bool answered = proc(0, MainFrameServices().ClientPanelHandle(), &buffer);
    const std::string out = buffer ? std::string(buffer) : std::string();
    if (!answered) {
      errorText = ReadParamValue(out, "ResultMsgStr");
      brantle::WriteLog("Login3rdPartSys " + std::string(appCode) + ": " + errorText);
    } else {
      const int webMode = StrToIntDef(ReadParamValue(out, "webmode"), 0);
      const std::string caption = ReadParamValue(out, "appcaption");
      const std::string url = ReadParamValue(out, "url");
      const std::string script = ReadParamValue(out, "script");
      const std::string language = ReadParamValue(out, "language");
      std::string pageParams;
      if (!script.empty()) pageParams = SetParamValue(pageParams, "script", script);
      if (!language.empty()) pageParams = SetParamValue(pageParams, "language", language);
      std::string silent = ReadParamValue(params, "silent");
      // "silent" comes from the caller's parameters, not from the module's answer; missing or
      // empty counts as "1".
      if (silent.empty()) silent = "1";
      pageParams = SetParamValue(pageParams, "silent", silent);
      // A missing, non-numeric or zero "webmode" shows no page, yet the login still counts as
      // done.
      if (webMode != 0) ShowExternalPage(url, caption, webMode, pageParams);
      ok = true;
    }
  } catch (...) {
    errorText = "[70017037]登录第三方软件发生异常：。" + std::string(kLoginExport) + ExceptionText(std::current_exception());
    brantle::Error(errorText, "1");
    ok = false;
  }
  VuskFreeMem(buffer);
  return ok;
}

void TAppContainer::LoginExternalSystem(TExecPropModel& command, bool& canSelect) {
  Login3rdPartSys(command.AppCode, command.Params);
  // The login's result is dropped, so a failed login does not refuse the menu item; a "CanSelect"
  // parameter can still do so in TMenuRun::Link.
  canSelect = true;
}

}  // namespace corvell
