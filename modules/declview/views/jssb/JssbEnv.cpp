/*
 * Answers the settlement presenters' requests by passing them on to the real services. The methods
 * here fetch the interface they need through its getter on each call and keep none of them; the
 * only state that all instances share is the replaceable clock. The parameter text given at
 * construction is read by Param, while SetParamValue works on a text that the caller holds.
 */
#include "views/jssb/JssbEnv.h"

#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "declview/viewprotocol.h"
#include "views/accessors.h"
#include "win/window.h"

namespace dunmere::jssb {
namespace {

// Local to the function, so it exists at first use whatever the order of static initialization.
TJssbServicesEnv::TClock& Clock() {
  static TJssbServicesEnv::TClock clock;
  return clock;
}

}  // namespace

void TJssbServicesEnv::SetClock(TClock clock) { Clock() = std::move(clock); }

win::TDateTime TJssbServicesEnv::Now() { return Clock() ? Clock()() : win::Now(); }

std::string TJssbServicesEnv::Param(std::string_view key) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  return funcs->GetParamValue(params_, key);
}

sorrel::Ref<declservice::IJssbIntf> TJssbServicesEnv::Jssb() {
  sorrel::Ref<declservice::IJssbIntf> s;
  GetJssbIntf(s);
  return s;
}

bool TJssbServicesEnv::SwjgCodes(std::vector<std::string>& codes) {
  sorrel::Ref<declservice::ICompanyService> company;
  declservice::GetCompanyService(company);
  // Cleared before the service is asked, so without a company service the caller gets false and an
  // empty list.
  codes.clear();
  return company && company->getSwjgData(Djxh(), codes);
}

int TJssbServicesEnv::AskYesNoCancel(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  return ui->AskYesNoCancel(text);
}

// The caller has to close the window; Confirm does so through a closer object.
sorrel::Ref<sorrel::ICustomProgress> TJssbServicesEnv::Progress() {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  sorrel::Ref<sorrel::ICustomProgress> progress;
  ui->GetProgress(progress);
  return progress;
}

void TJssbServicesEnv::SetParamValue(std::string& params, std::string_view key, std::string_view value) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  funcs->SetParamValue(params, key, value);
}

void TJssbServicesEnv::RunPortalFunction(std::string_view funcCode, std::string_view params) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  pm->RunPortalFunction(0, funcCode, params);
}

bool TJssbServicesEnv::IsWindow(uint64_t handle) { return win::IsWindow(static_cast<win::HWND>(handle)); }

void TJssbServicesEnv::SendRecordsReload(uint64_t handle) {
  win::SendMessage(static_cast<win::HWND>(handle), declview::WM_RECORDS_RELOAD, 0, 0);
}

}  // namespace dunmere::jssb
