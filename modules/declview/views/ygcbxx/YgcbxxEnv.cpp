/*
 * Answers the presenters' requests by fetching the matching service accessor at each call and
 * passing the request on; no service reference is kept between calls. Process-wide values go
 * through Bag(), which turns a missing parameter bag into an exception, while stored parameters
 * are read from the parameter service directly. Opening the detail dialog is left to the callback
 * given to the constructor.
 */
#include "views/ygcbxx/YgcbxxEnv.h"

#include <variant>

#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declservice/sysparam.h"
#include "declview/frame.h"
#include "views/UpdateYgcbxx.h"
#include "views/ExportFiles.h"
#include "views/accessors.h"
#include "win/paths.h"

namespace dunmere::ygcbxx {
namespace {

// Fetches the bag afresh and never returns null, so the callers below use the result unchecked.
sorrel::Ref<baseservice::IDataVO> Bag() {
  sorrel::Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  sorrel::Ref<baseservice::IDataVO> bag;
  params->GetGlobalParams(bag);
  if (!bag) throw std::runtime_error("创建平台组件接口失败！");
  return bag;
}

}  // namespace

sorrel::Ref<declservice::IEmployeeService> TYgcbxxServicesEnv::EmployeeService() {
  sorrel::Ref<declservice::IEmployeeService> s;
  declservice::GetEmployeeService(s);
  return s;
}

sorrel::Ref<declservice::IDwcbxxService> TYgcbxxServicesEnv::DwcbxxService() {
  sorrel::Ref<declservice::IDwcbxxService> s;
  GetDwcbxxService(s);
  return s;
}

sorrel::Ref<declservice::IEmployeeDetailService> TYgcbxxMxServicesEnv::DetailService() {
  sorrel::Ref<declservice::IEmployeeDetailService> s;
  GetEmployeeDetailService(s);
  return s;
}

bool TYgcbxxServicesEnv::GlobalBool(std::string_view key) { return Bag()->GetBoolean(key, false); }

void TYgcbxxServicesEnv::SetGlobalBool(std::string_view key, bool value) { Bag()->SetBoolean(key, value); }

// Yields 0 unless the variant holds exactly an int64_t, so a handle stored as a narrower integer
// would read as none. SetGlobalHandle therefore wraps the 64-bit value itself.
int64_t TYgcbxxServicesEnv::GlobalHandle(std::string_view key) {
  const baseservice::TVariant v = Bag()->GetVariant(key);
  if (const auto* h = std::get_if<int64_t>(&v)) return *h;
  return 0;
}

void TYgcbxxServicesEnv::SetGlobalHandle(std::string_view key, int64_t handle) {
  Bag()->SetVariant(key, baseservice::TVariant(handle));
}

// The result stays empty when GetValue writes nothing; the update popup reads an empty
// kUpdateTimeKey as never downloaded.
std::string TYgcbxxServicesEnv::StoredParam(std::string_view key) {
  sorrel::Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  std::string value;
  params->GetValue(key, value);
  return value;
}

std::string TYgcbxxServicesEnv::SysDiffer(std::string_view code, std::string_view area) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ->GetValue(code, area);
}

std::string TYgcbxxServicesEnv::CskzRule(std::string_view name, std::string_view defaultValue) {
  sorrel::Ref<baseservice::ICskzGz> rules;
  declview::GetCskzGz(rules);
  return rules->GetRule(name, defaultValue);
}

// The namespace must be named: inside the class, a bare LogEnter would find this method and call
// itself.
void TYgcbxxServicesEnv::LogEnter(std::string_view name) { declview::LogEnter(name); }
void TYgcbxxServicesEnv::LogLeave(std::string_view name) { declview::LogLeave(name); }

std::string TYgcbxxServicesEnv::SubAppPath(std::string_view subAppCode) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetSubAppPath(subAppCode);
}

bool TYgcbxxServicesEnv::FileExists(std::string_view path) { return win::FileExists(path); }

bool TYgcbxxServicesEnv::CopyFile(std::string_view from, std::string_view to, std::string& error) {
  return CopyToNewFile(from, to, &error);
}

bool TYgcbxxServicesEnv::ShowUpdate(int mode, std::string_view waitText) {
  return ShowUpdateYgcbxx(mode, std::string(waitText));
}

// Without a callback the request is dropped silently.
void TYgcbxxServicesEnv::ShowDetail(std::string_view djxh, std::string_view rydjxh) {
  if (openDetail_) openDetail_(djxh, rydjxh);
}

}  // namespace dunmere::ygcbxx
