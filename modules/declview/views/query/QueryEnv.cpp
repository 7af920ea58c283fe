/*
 * Connects the query presenters to the services of the running process. Service accessors fetch a
 * reference anew at each call, and the global getters and setters all go through one helper that
 * obtains the shared parameter bag or throws. Dictionary kinds not handled here are passed on to
 * the wrapped environment.
 */
#include "views/query/QueryEnv.h"

#include <optional>
#include <stdexcept>
#include <variant>

#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declservice/sysparam.h"
#include "declview/frame.h"
#include "views/ExportFiles.h"
#include "views/accessors.h"

namespace dunmere::query {
namespace {

// A missing parameter service and a missing bag end in the same exception, so the callers below
// use the result without a null check.
sorrel::Ref<baseservice::IDataVO> Bag() {
  sorrel::Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  sorrel::Ref<baseservice::IDataVO> bag;
  if (params) params->GetGlobalParams(bag);
  if (!bag) throw std::runtime_error("创建平台组件接口失败！");
  return bag;
}

}  // namespace

sorrel::Ref<declservice::IDwcbxxService> TQueryServicesEnv::DwcbxxService() {
  sorrel::Ref<declservice::IDwcbxxService> s;
  GetDwcbxxService(s);
  return s;
}

sorrel::Ref<declservice::ICompanyService> TQueryServicesEnv::CompanyService() {
  sorrel::Ref<declservice::ICompanyService> s;
  declservice::GetCompanyService(s);
  return s;
}

sorrel::Ref<declservice::IEmployeeService> TQueryServicesEnv::EmployeeService() {
  sorrel::Ref<declservice::IEmployeeService> s;
  declservice::GetEmployeeService(s);
  return s;
}

sorrel::Ref<declservice::IPaymentMgr> TQueryServicesEnv::PaymentMgr() {
  sorrel::Ref<declservice::IPaymentMgr> s;
  GetPaymentMgr(s);
  return s;
}

std::string TQueryServicesEnv::DictName(std::string_view kind, std::string_view code) {
  sorrel::Ref<declservice::IDictionary> d;
  // Three kinds have getters of their own; the others go to the base environment. If no dictionary
  // is obtained, the name stays empty.
  if (kind == "djzclx")
    declservice::GetDjzclxDictionary(d);
  else if (kind == "sshy")
    declservice::GetSshyDictionary(d);
  else if (kind == "sbjbjg")
    declservice::GetSbjbjgDictionary(d);
  else
    return base_.DictName(kind, code);
  std::string name;
  if (d) d->GetMc(code, name);
  return name;
}

sorrel::Ref<sorrel::ICustomProgress> TQueryServicesEnv::Progress() {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  sorrel::Ref<sorrel::ICustomProgress> progress;
  // Without a UI service the reference stays null, so callers have to test it.
  if (ui) ui->GetProgress(progress);
  return progress;
}

bool TQueryServicesEnv::GlobalBool(std::string_view key) { return Bag()->GetBoolean(key, false); }

void TQueryServicesEnv::SetGlobalBool(std::string_view key, bool value) { Bag()->SetBoolean(key, value); }

int64_t TQueryServicesEnv::GlobalHandle(std::string_view key) {
  const baseservice::TVariant v = Bag()->GetVariant(key);
  // Only a value held as int64_t counts; a variant of another type reads as 0, the same as no
  // handle. SetGlobalHandle stores that very type, which keeps the two in step.
  if (const auto* h = std::get_if<int64_t>(&v)) return *h;
  return 0;
}

void TQueryServicesEnv::SetGlobalHandle(std::string_view key, int64_t handle) {
  Bag()->SetVariant(key, baseservice::TVariant(handle));
}

bool TQueryServicesEnv::CopyFile(std::string_view from, std::string_view to, std::string& error) {
  return CopyToNewFile(from, to, &error);
}

}  // namespace dunmere::query
