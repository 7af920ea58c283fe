#pragma once
// The insurance queries' surroundings (views 01-06-01-00, 01-06-02-00 and 01-06-05-00): the
// services they read, the dictionaries and item names, messages, the wait text and the
// progress window, the process-wide parameter bag and the export's files. Free of Qt.
// TQueryServicesEnv is the real one over the services of the process.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/company.h"
#include "declservice/employee.h"
#include "declservice/payment.h"
#include "sorrel/intf.h"
#include "views/jfgzsb/JfgzsbEnv.h"

namespace dunmere::query {

class IQueryEnv {
 public:
  virtual ~IQueryEnv() = default;
  // The employer's registration number, read anew at every call.
  virtual std::string Djxh() = 0;
  // Each throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IDwcbxxService> DwcbxxService() = 0;
  virtual sorrel::Ref<declservice::ICompanyService> CompanyService() = 0;
  virtual sorrel::Ref<declservice::IEmployeeService> EmployeeService() = 0;
  virtual sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() = 0;
  // "djzclx", "sshy", "sbjbjg", "swjg" and "zjlx" dictionaries.
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  virtual void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) = 0;
  // The insurance-item rules' name of one, two or three codes.
  virtual std::string CbxmMc(const std::vector<std::string>& codes) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual void ShowWaitBox(std::string_view text) = 0;
  virtual void CloseWaitBox() = 0;
  // Waits while pumping messages.
  virtual void Delay(uint32_t milliseconds) = 0;
  // The host's progress window (may be null).
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  // The process-wide parameter bag.
  virtual bool GlobalBool(std::string_view key) = 0;
  virtual void SetGlobalBool(std::string_view key, bool value) = 0;
  virtual int64_t GlobalHandle(std::string_view key) = 0;
  virtual void SetGlobalHandle(std::string_view key, int64_t handle) = 0;
  // The sub-application's folder (ending in "/").
  virtual std::string SubAppPath(std::string_view subAppCode) = 0;
  virtual bool FileExists(std::string_view path) = 0;
  // The export template copied onto the new file `to` (an existing one is never replaced);
  // false with the reason in `error`, nothing left under `to`.
  virtual bool CopyFile(std::string_view from, std::string_view to, std::string& error) = 0;
};

class TQueryServicesEnv : public IQueryEnv {
 public:
  TQueryServicesEnv() : base_("") {}
  std::string Djxh() override { return base_.Djxh(); }
  sorrel::Ref<declservice::IDwcbxxService> DwcbxxService() override;
  sorrel::Ref<declservice::ICompanyService> CompanyService() override;
  sorrel::Ref<declservice::IEmployeeService> EmployeeService() override;
  sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() override;
  std::string DictName(std::string_view kind, std::string_view code) override;
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override {
    base_.DictItems(kind, names, codes);
  }
  std::string CbxmMc(const std::vector<std::string>& codes) override { return base_.CbxmMc(codes); }
  void ShowInformation(std::string_view text) override { base_.ShowInformation(text); }
  void ShowError(std::string_view text) override { base_.ShowError(text); }
  void ShowWaitBox(std::string_view text) override { base_.ShowWaitBox(text); }
  void CloseWaitBox() override { base_.CloseWaitBox(); }
  void Delay(uint32_t milliseconds) override { base_.Delay(milliseconds); }
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  bool GlobalBool(std::string_view key) override;
  void SetGlobalBool(std::string_view key, bool value) override;
  int64_t GlobalHandle(std::string_view key) override;
  void SetGlobalHandle(std::string_view key, int64_t handle) override;
  std::string SubAppPath(std::string_view subAppCode) override { return base_.SubAppPath(subAppCode); }
  bool FileExists(std::string_view path) override { return base_.FileExists(path); }
  bool CopyFile(std::string_view from, std::string_view to, std::string& error) override;

 private:
  jfgzsb::TJfgzsbServicesEnv base_;
};

}  // namespace dunmere::query
