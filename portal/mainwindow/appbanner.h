#pragma once
// The banner interface as start-up and the container use it, in the interface's order,
// and the default banner TAppStandardBanner (a stand-in: company label, title and industry
// setters; no channel bar).
#include <string>

class QLabel;
class QMenu;
class QWidget;

namespace corvell {

class TMenuBar;        // the channel bar
class TExecPropModel;  // the command model of a menu entry
class INavigatorViewModel;
class IBaseBannerDeal;

class IAppBannerIntf {
 public:
  virtual ~IAppBannerIntf() = default;
  virtual TMenuBar* GetNavigatorChannelBar() = 0;
  virtual QLabel* Getlbl_qymc_top() = 0;
  virtual std::string GetTitleInfo() = 0;
  virtual void SetTitleInfo(const std::string& text) = 0;
  virtual bool CanUseViewModel() = 0;
  // Called after a model was bound, with the parameter text ("canLoad3rd=...").
  virtual bool ViewModelLoaded(const std::string& params) = 0;
  virtual void SetViewModel(INavigatorViewModel* model) = 0;
  virtual void SetBannerDeal(IBaseBannerDeal* deal) = 0;
  virtual void SetMorePopupMenu(QMenu* menu) = 0;
  virtual QMenu* GetMorePopupMenu() = 0;
  virtual void ClearChannelSelection(const std::string& appCode, const std::string& funcCode) = 0;
  virtual void SelectChannelItem(const std::string& appCode, const std::string& code) = 0;
  virtual TExecPropModel* FindChannelCommand(const std::string& appCode, const std::string& code) = 0;
  virtual std::string GetIndustryName() = 0;
  virtual std::string GetCompanyName() = 0;
  virtual void SetIndustryName(const std::string& name) = 0;
  virtual void SetCompanyName(const std::string& name) = 0;
};

class TAppStandardBanner : public IAppBannerIntf {
 public:
  explicit TAppStandardBanner(QWidget* parent);
  ~TAppStandardBanner() override;

  // Logs "错误：GetNavigatorChannelBar未实现！" and answers none.
  TMenuBar* GetNavigatorChannelBar() override;
  QLabel* Getlbl_qymc_top() override { return lblCompany_; }
  std::string GetTitleInfo() override { return title_; }
  void SetTitleInfo(const std::string& text) override;
  bool CanUseViewModel() override { return true; }
  bool ViewModelLoaded(const std::string&) override { return true; }
  void SetViewModel(INavigatorViewModel* model) override { model_ = model; }
  void SetBannerDeal(IBaseBannerDeal* deal) override { deal_ = deal; }
  void SetMorePopupMenu(QMenu* menu) override { more_ = menu; }
  QMenu* GetMorePopupMenu() override { return more_; }
  void ClearChannelSelection(const std::string&, const std::string&) override {}
  void SelectChannelItem(const std::string&, const std::string&) override {}
  TExecPropModel* FindChannelCommand(const std::string&, const std::string&) override { return nullptr; }
  std::string GetIndustryName() override { return industry_; }
  std::string GetCompanyName() override { return company_; }
  void SetIndustryName(const std::string& name) override { industry_ = name; }
  void SetCompanyName(const std::string& name) override;

 private:
  QLabel* lblCompany_ = nullptr;
  std::string title_, industry_, company_;
  INavigatorViewModel* model_ = nullptr;
  IBaseBannerDeal* deal_ = nullptr;
  QMenu* more_ = nullptr;
};

}  // namespace corvell
