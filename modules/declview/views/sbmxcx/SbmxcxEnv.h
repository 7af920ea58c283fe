#pragma once
// The declaration detail query's surroundings over the real services: the company service
// and the declaration tables' data access through their accessors, the assessed declaration
// manager, the progress window, the template copy and what the contribution-wage view's
// surroundings already give (registration number, dictionaries, item names, messages,
// month, folders).
#include <functional>
#include <string>

#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/sbmxcx/SbmxcxPresenter.h"

namespace dunmere::sbmxcx {

class TSbmxcxServicesEnv : public ISbmxcxEnv {
 public:
  using TDownloadOpener = std::function<bool(const nlohmann::json& records)>;
  explicit TSbmxcxServicesEnv(TDownloadOpener openDownload = {})
      : base_(""), openDownload_(std::move(openDownload)) {}

  std::string Djxh() override { return base_.Djxh(); }
  sorrel::Ref<declservice::ICompanyService> CompanyService() override;
  sorrel::Ref<declservice::IRcsbDAO> RcsbDAO() override;
  sorrel::Ref<declservice::IRcsbRyxxDAO> RcsbRyxxDAO() override;
  sorrel::Ref<declservice::IHdsbMgr> HdsbMgr() override;
  std::string DictName(std::string_view kind, std::string_view code) override { return base_.DictName(kind, code); }
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override {
    base_.DictItems(kind, names, codes);
  }
  std::string CbxmMc(const std::vector<std::string>& codes) override { return base_.CbxmMc(codes); }
  void ShowInformation(std::string_view text) override { base_.ShowInformation(text); }
  void ShowError(std::string_view text) override { base_.ShowError(text); }
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  std::string CurrentMonth() override { return base_.CurrentMonth(); }
  std::string SubAppPath(std::string_view subAppCode) override { return base_.SubAppPath(subAppCode); }
  bool FileExists(std::string_view path) override { return base_.FileExists(path); }
  bool CopyFile(std::string_view from, std::string_view to) override;
  void LogText(std::string_view text) override;
  bool ShowDownload(const nlohmann::json& records) override {
    return openDownload_ ? openDownload_(records) : false;
  }

 private:
  jfgzsb::TJfgzsbServicesEnv base_;
  TDownloadOpener openDownload_;
};

}  // namespace dunmere::sbmxcx
