/*
 * Carries out the portal's commands: opens the system settings, finds and copies the manual, and
 * starts the withholding client or says whether its channel is shown. Nothing is kept between
 * calls; the services are fetched anew each time. WithholdingClientFolder is the common first step
 * of the launch and the visibility check, and both stop when it finds no folder.
 */
#include "bridge/commands.h"

#include <filesystem>
#include <system_error>

#include "baseservice/kjywr.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declview/frame.h"
#include "win/process.h"
#include "win/text.h"

namespace bridge {

void ShowSystemSettings() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  std::string params;
  funcs->SetParamValue(params, "curSubApp", pm->GetSubAppCode());
  funcs->SetParamValue(params, "FunTitle", "系统设置");
  pm->RunPortalFunction(0, "01010-01-09", params);
}

std::string ManualFile() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  std::string folder = pm->GetSubAppPath(pm->GetSubAppCode());
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string file = folder + kManualFile;
  std::error_code ec;
  // An empty string means there is no such file; a failing lookup also ends here, through ec,
  // without an exception.
  return std::filesystem::is_regular_file(file, ec) ? file : std::string();
}

bool CopyManual(const std::string& manual, const std::string& target) {
  std::error_code ec;
  return std::filesystem::copy_file(manual, target, std::filesystem::copy_options::none, ec) && !ec;
}

bool WithholdingClientFolder(std::string& folder) {
  baseservice::Ref<sorrel::IServiceFactory> factory;
  baseservice::GetServiceFactory(factory);
  if (!factory) return false;
  sorrel::Ref<sorrel::IInterface> object;
  if (!factory->CreateService(sorrel::GUIDToString(baseservice::IKjywrService::IID), baseservice::IKjywrService::IID,
                              object))
    return false;
  auto service = sorrel::QueryAs<baseservice::IKjywrService>(object);
  if (!service) return false;
  // An empty folder counts as not found, so callers may look at its last character.
  return service->GetDKDPath(folder) && !folder.empty();
}

void LaunchWithholdingClient() {
  std::string folder;
  if (!WithholdingClientFolder(folder)) {
    sorrel::Ref<sorrel::IUIService> ui;
    declview::GetUIService(ui);
    ui->ShowInformation(kNoWithholdingClient, 0);
    return;
  }
  if (folder.back() != '/') folder += '/';
  const std::string program = folder + kWithholdingProgram;
  std::error_code ec;
  if (std::filesystem::is_regular_file(program, ec)) win::CreateProcess(program, {});  // its end is not looked at
}

bool WithholdingChannelVisible() {
  std::string folder;
  if (!WithholdingClientFolder(folder)) return false;
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  // A missing value gives "" and hides the channel, as does anything but "01".
  return differ && win::SameTextAscii(differ->GetValue("showDKDJChannel", ""), "01");
}

}  // namespace bridge
