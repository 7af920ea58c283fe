#pragma once
// The employee payment certificate's surroundings over the real services: the payer's
// registration number, the employee service's staff list, the dictionaries and the area
// name, the payment manager through the views' accessor, the host's progress window and
// boxes, the sub-application's folder, the report engine's preview and PDF export and the
// module's log.
#include "views/zgjfzm/ZgjfzmPresenter.h"

namespace dunmere::zgjfzm {

class TZgjfzmServicesEnv : public IZgjfzmEnv {
 public:
  std::string Djxh() override;
  bool LoadEmployees(std::string_view djxh, std::string_view zjlx, declservice::TYgcbxxList& list,
                     std::string& error) override;
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override;
  std::string CbxmMc(const std::vector<std::string>& path) override;
  std::string AreaName() override;
  sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() override;
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  void ShowInformation(std::string_view text) override;
  void ShowError(std::string_view text) override;
  std::string SubAppPath() override;
  bool FileExists(const std::string& path) override;
  bool ShowReport(TfrxReport& report) override;
  bool ExportToPdf(TfrxReport& report, const std::string& path) override;
  void Log(const std::string& text) override;
};

}  // namespace dunmere::zgjfzm
