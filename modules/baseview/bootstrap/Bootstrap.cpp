/*
 * Runs the client's start sequence and reports its outcome through one text buffer. RunBootstrap
 * calls Run, which does the login step and goes on to the company step only when the login
 * succeeded. BootstrapResultText then puts the result into the caller's text. Exceptions from the
 * steps end in RunBootstrap's log and count as a failed run.
 */
#include "bootstrap/Bootstrap.h"

#include <cstring>
#include <exception>

#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "brantle/moduleabi.h"
#include "brantle/paramstr.h"
#include "company/CompanyViews.h"
#include "declview/frame.h"
#include "framework/PageForms.h"
#include "login/LoginViews.h"
#include "register/RegisterViews.h"

namespace ashlow {

TBootstrapAction& TBootstrapAction::Instance() {
  static TBootstrapAction action;
  return action;
}

bool TBootstrapAction::Run() {
  if (!LoginStep()) return false;
  return CompanyStep();
}

bool TBootstrapAction::LoginStep() {
  sorrel::Ref<baseservice::ITzggService> notices;
  baseservice::GetTzggService(notices);
  notices->updateDataAsync();
  const bool result = LoginAction().Execute();
  // Runs after a failed login too. It catches its own exceptions, so the login's result is still
  // what this step returns.
  DownloadInitData();
  return result;
}

void TBootstrapAction::DownloadInitData() {
  TWaitBoxScope wait("正在下载系统初始化数据");
  try {
    sorrel::Ref<baseservice::ICskzGz> rules;
    declview::GetCskzGz(rules);
    std::string error;
    rules->UpdateCskzGz(error, nullptr, 0);  // the outcome is not reported
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TBootstrapAction.DownloadInitData]") + e.what());
  } catch (...) {
    declview::LogText("[TBootstrapAction.DownloadInitData]unknown exception");
  }
}

bool TBootstrapAction::CompanyStep() {
  TCompanyLoginAction& companies = TCompanyLoginAction::Instance();
  // With no company on record, one must be registered first; a registration that does not succeed
  // ends the step before anything is selected.
  if (companies.HasCompanies() > 0) return companies.LoginDefault();
  if (!TRegisterCompanyAction::Instance().Execute("")) return false;
  return companies.SelectFirstCompany();
}

std::string BootstrapResultText(std::string_view callerText, bool result) {
  std::string text = brantle::SetParamValue(callerText, "ExecuteRet", result ? "True" : "False");
  // A successful run leaves a "returncode" already in the text as it is.
  if (!result) text = brantle::SetParamValue(text, "returncode", "1");
  return text;
}

void RunBootstrap(char** text) noexcept {
  bool result = false;
  try {
    result = TBootstrapAction::Instance().Run();
  } catch (const std::exception& e) {
    declview::LogText(std::string("[BootstrapProc]") + e.what());
  } catch (...) {
    declview::LogText("[BootstrapProc]unknown exception");
  }
  try {
    if (!text || !*text) {
      declview::LogText("[BootstrapProc]no text to answer in");
      return;
    }
    // A capacity of 0 makes the length come from strlen, but the size check below then refuses the
    // write, since even an empty result needs one byte for its NUL.
    const std::size_t capacity = VuskMemSize(*text);
    const std::string before(*text, capacity ? strnlen(*text, capacity) : std::strlen(*text));
    const std::string after = BootstrapResultText(before, result);
    if (after.size() + 1 > capacity) {
      declview::LogText("[BootstrapProc]the result does not fit the caller's buffer (" +
                        std::to_string(after.size() + 1) + " > " + std::to_string(capacity) + " bytes)");
      return;
    }
    brantle::PutModuleText(text, after);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[BootstrapProc]") + e.what());
  } catch (...) {
    declview::LogText("[BootstrapProc]unknown exception");
  }
}

}  // namespace ashlow
