/*
 * Forwards the payment certificate's requests to the host, the declaration services, the report
 * engine and the file system. The class has no fields, so services are fetched anew on each call
 * and nothing is cached between calls. A missing employee service or dictionary manager is handled
 * here, but the platform, the UI service and the registration info must be available before the
 * methods using them are called.
 */
#include "views/zgjfzm/ZgjfzmEnv.h"

#include "baseservice/kjywrinfo.h"
#include "baseservice/services.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "report/ReportView.h"
#include "views/accessors.h"
#include "views/jfgzsb/JfgzsbEnv.h"
#include "win/paths.h"

namespace dunmere::zgjfzm {
namespace {

sorrel::Ref<sorrel::IPlatformManager> Platform() { return Fetched(baseservice::GetPlatformManager); }

sorrel::Ref<sorrel::IUIService> UI() { return Fetched(declview::GetUIService); }

}  // namespace

std::string TZgjfzmServicesEnv::Djxh() {
  sorrel::Ref<baseservice::IKjywrInfo> info;
  baseservice::GetKjywrInfo(info);
  return info->GetDJXH();
}

// Without an employee service it sets error and returns false; otherwise the service's own result
// and error text pass through unchanged. Only djxh and zjlx vary between calls.
bool TZgjfzmServicesEnv::LoadEmployees(std::string_view djxh, std::string_view zjlx, declservice::TYgcbxxList& list,
                                       std::string& error) {
  sorrel::Ref<declservice::IEmployeeService> employees;
  declservice::GetEmployeeService(employees);
  if (!employees) {
    error = "创建EmployeeService接口失败！";
    return false;
  }
  return employees->GetYgcbxxList(djxh, list, error, -1, -1, zjlx, "", "", -1, "");
}

void TZgjfzmServicesEnv::DictItems(std::string_view kind, std::vector<std::string>& names,
                                   std::vector<std::string>& codes) {
  jfgzsb::TJfgzsbServicesEnv("").DictItems(kind, names, codes);
}

std::string TZgjfzmServicesEnv::CbxmMc(const std::vector<std::string>& path) {
  return jfgzsb::TJfgzsbServicesEnv("").CbxmMc(path);
}

// Looks up the platform's area code in the area dictionary; without a dictionary manager or
// dictionary the name is empty, not an error.
std::string TZgjfzmServicesEnv::AreaName() {
  sorrel::Ref<declservice::IDictMgr> mgr;
  declservice::GetDictMgr(mgr);
  if (!mgr) return "";
  sorrel::Ref<declservice::IDictionary> areas;
  mgr->GetDqdmmc(areas);
  std::string name;
  if (areas) areas->GetMc(Platform()->GetAreaCode(), name);
  return name;
}

sorrel::Ref<declservice::IPaymentMgr> TZgjfzmServicesEnv::PaymentMgr() { return Fetched(GetPaymentMgr); }

sorrel::Ref<sorrel::ICustomProgress> TZgjfzmServicesEnv::Progress() {
  sorrel::Ref<sorrel::ICustomProgress> progress;
  UI()->GetProgress(progress);
  return progress;
}

void TZgjfzmServicesEnv::ShowInformation(std::string_view text) { UI()->ShowInformation(text, 0); }
void TZgjfzmServicesEnv::ShowError(std::string_view text) { UI()->ShowError(text, 0); }
std::string TZgjfzmServicesEnv::SubAppPath() { return Platform()->GetSubAppPath(""); }
// The qualifier is needed: a bare FileExists would name this member and recurse endlessly. The
// same holds for dunmere:: in the two report methods below.
bool TZgjfzmServicesEnv::FileExists(const std::string& path) { return win::FileExists(path); }
bool TZgjfzmServicesEnv::ShowReport(TfrxReport& report) { return dunmere::ShowReport(report); }
bool TZgjfzmServicesEnv::ExportToPdf(TfrxReport& report, const std::string& path) {
  return dunmere::ExportToPdf(report, path);
}
void TZgjfzmServicesEnv::Log(const std::string& text) { declview::LogText(text); }

}  // namespace dunmere::zgjfzm
