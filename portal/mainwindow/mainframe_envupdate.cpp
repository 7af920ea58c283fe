// The main window's notices to the environment updater.
#include <ctime>
#include <string>
#include <vector>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "brantle/proxyinfor.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "brantle/workformtab.h"
#include "mainwindow/envupdate.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

std::vector<std::string> gPending;

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string IsOnQelvar() {
  const Tfrm_MainFrame* f = MainFrame();
  const bool onKey = f ? f->fields.onUsbKey != 0 : brantle::ISRunAtQelvar();
  return onKey ? "True" : "False";
}

std::string ProductCodeOf(std::string_view code) {
  const brantle::TSubAppInfo* info = brantle::GetpSubAppInfo(code);
  return info ? info->ProductCode.str() : std::string();
}

// subAppCode, AppVer and ProductCaption of the descriptor (empty without one), IsOnQelvar.
std::string SubAppParams(std::string_view code) {
  const brantle::TSubAppInfo* info = brantle::GetpSubAppInfo(code);
  std::string p = brantle::SetParamValue("", "subAppCode", code);
  p = brantle::SetParamValue(p, "AppVer", info ? info->Version.str() : std::string());
  p = brantle::SetParamValue(p, "ProductCaption", info ? info->SubAppName.str() : std::string());
  return brantle::SetParamValue(p, "IsOnQelvar", IsOnQelvar());
}

std::string Notice(const std::string& qysbh, const std::string& productCode, const std::string& params) {
  std::string n = brantle::SetParamValue("", "qysbh", qysbh);
  n = brantle::SetParamValue(n, "productcode", productCode);
  return brantle::SetParamValue(n, "params", params);
}

void AppOpened(const std::string& qysbh, const std::string& productCode, const std::string& params) {
  brantle::GetWendlowObject()->AppOpened(qysbh, productCode, params);
  gPending.push_back(Notice(qysbh, productCode, params));
}

void AppClosed(const std::string& qysbh, const std::string& productCode, const std::string& params) {
  brantle::GetWendlowObject()->AppClosed(qysbh, productCode, params);
  const std::string notice = Notice(qysbh, productCode, params);
  for (auto it = gPending.begin(); it != gPending.end(); ++it) {
    if (*it == notice) {
      gPending.erase(it);
      break;
    }
  }
}

void WriteServiceFile() {
  try {
    const std::string file = win::NativePath("C:\\TavRin\\Wendlow\\ZevoService.cfg");
    const std::string key = win::NativePath("C:\\TavRin\\EnvUpdate\\Wendlow");
    const std::string value = std::string("ProductID=") + kEnvUpdaterProductId + ";updateTime=" + Now();
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) win::ForceDirectories(file.substr(0, slash));
    if (!win::WritePrivateProfileString("ZevoUpdateInfo", key, value, file))
      brantle::WriteLog("StartEnvUpdater: the service file " + file + " could not be written");
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("StartEnvUpdater: the service file could not be written: ") + e.what());
  }
}

void HandOverProxy() {
  const brantle::TProxyInfor proxy = brantle::GetProxyInfor("");
  brantle::WriteDebugLog("StartEnvUpdater proxy: user=" + proxy.user + ",server=" + proxy.host +
                         ",enabled=" + (proxy.useProxy ? "1" : "0") + ",authentication=" + (proxy.needAuth ? "1" : "0"));
  brantle::GetWendlowObject()->SetProxy(proxy.host, proxy.user, proxy.needAuth, proxy.useProxy, proxy.port,
                                        proxy.proxyType, proxy.password);
}

}  // namespace

bool EnvUpdaterEnabled() {
  if (const Tfrm_MainFrame* f = MainFrame()) return f->fields.useEnvUpdater != 0;
  return brantle::GetSysConfigParam("SysCofig", "NeedInstallerWendlow", "1") == "1";
}

void StartEnvUpdater(const std::string& areaCode) {
  brantle::GetWendlowObject()->Initialize(brantle::SetParamValue("", "AreaCode", areaCode), "");
  // The service file and the proxy hand-over run here and are waited for.
  WriteServiceFile();
  HandOverProxy();
}

void NotifyEnvUpdatePage(const std::string& name, bool closing, bool isApplication) {
  if (!EnvUpdaterEnabled()) return;
  // 1.
  const std::string qysbh = brantle::GetCompanyInfoVO().getStringParameter("QYSBH");
  const size_t bar = name.find('|');
  const std::string first = win::Trim(bar == std::string::npos ? std::string_view(name) : std::string_view(name).substr(0, bar));
  const std::string second = bar == std::string::npos ? std::string() : win::Trim(std::string_view(name).substr(bar + 1));
  // 2. The base application once per start and company.
  if (!EnvUpdateBaseFlag()) {
    AppOpened(qysbh, brantle::FrameTables().gsBaseAppProductCode, SubAppParams("01"));
    SetEnvUpdateBaseFlag(true);
  }
  // 3. An application.
  if (isApplication) {
    const std::string product = ProductCodeOf(first);
    const std::string params = SubAppParams(first);
    if (closing)
      AppClosed(qysbh, product, params);
    else
      AppOpened(qysbh, product, params);
    return;
  }
  // 4. A page.
  std::string product, params, pageCode;
  const std::string funcCode = brantle::ConvertToFuncCode(first);
  const brantle::TFuncNode* func = funcCode.empty() ? nullptr : brantle::GetFuncConfigHash(funcCode);
  const brantle::TAppViewEntity* view = brantle::GetAppViewCfgHash(first, second);
  if (func) {
    product = ProductCodeOf(func->GetAPPCODE());
    params = brantle::SetParamValue("", "subAppCode", func->GetAPPCODE());
    params = brantle::SetParamValue(params, "AuthModule", func->GetMODULECODE());
    params = brantle::SetParamValue(params, "PageCaption", func->GetFUNCNAME());
    params = brantle::SetParamValue(params, "Title", func->GetDISPLAY());
    params = brantle::SetParamValue(params, "IsOnQelvar", IsOnQelvar());
    pageCode = func->GetFuncCode();
  } else if (!second.empty() || !brantle::GetpSubAppInfo(first)) {
    const std::string app = name.substr(0, 2);
    product = ProductCodeOf(app);
    params = brantle::SetParamValue("", "subAppCode", app);
    if (view) params = brantle::SetParamValue(params, "AuthModule", view->ViewModuleCode);
    params = brantle::SetParamValue(params, "PageCaption", name);
    params = brantle::SetParamValue(params, "ChannelView", first.size() > 3 ? first.substr(3) : std::string());
    params = brantle::SetParamValue(params, "IsOnQelvar", IsOnQelvar());
    pageCode = first;
  } else {
    product = ProductCodeOf(first);
    params = SubAppParams(first);
    pageCode = first;
  }
  if (closing)
    brantle::GetWendlowObject()->PageClosed(qysbh, product, params, pageCode);
  else
    brantle::GetWendlowObject()->PageOpened(qysbh, product, params, pageCode);
}

void NotifyEnvUpdateTab(int sheetIndex, bool closing) {
  Tfrm_MainFrame* f = MainFrame();
  if (!f || !f->formTabs || !EnvUpdaterEnabled()) return;
  const brantle::TWorkFormTab* rec = f->formTabs->Record(sheetIndex);
  if (!rec) return;
  const std::string name(brantle::TabText(rec->Name));
  if (!name.empty()) NotifyEnvUpdatePage(name, closing, false);
}

void ReplayEnvUpdateNotices() {
  if (!EnvUpdaterEnabled()) return;
  auto& hooks = MainFrameHooks();
  // Messages handled during the pauses may add notices: the list is taken first.
  std::vector<std::string> pending;
  pending.swap(gPending);
  for (int i = int(pending.size()) - 1; i >= 0; --i) {
    const std::string& n = pending[size_t(i)];
    brantle::GetWendlowObject()->AppClosed(brantle::ReadParamValue(n, "qysbh"), brantle::ReadParamValue(n, "productcode"),
                                           brantle::ReadParamValue(n, "params"));
    hooks.pause(30);
  }
  hooks.processMessages();
  hooks.pause(100);
}

const std::vector<std::string>& EnvUpdatePendingNotices() { return gPending; }
void ClearEnvUpdatePendingNotices() { gPending.clear(); }

}  // namespace corvell
