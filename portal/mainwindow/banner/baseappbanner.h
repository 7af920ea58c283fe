#pragma once
// The base banner: implements the banner interface over the controls a descendant's form
// brings (the base has none: each control getter logs "错误：" + its name + "未实现！" and
// answers none) and binds a navigation view model to them through the navigation dispatch.
// And the default banner TAppStandardBanner with its form.
#include <functional>
#include <string>

#include <QWidget>

#include "appbanner.h"

class QLabel;

namespace corvell {

class TbaseAppBanner : public QWidget, public IAppBannerIntf {
  Q_OBJECT

 public:
  using TBannerNotifyEvent = std::function<void(QObject* sender)>;
  using TBannerMouseEvent = std::function<void(QWidget* sender, int button, int x, int y)>;

  explicit TbaseAppBanner(QWidget* owner);
  ~TbaseAppBanner() override;

  // ---- Component counting: nothing is counted ----
  long QueryInterface(const char* iid, void** out) override;
  int AddRef() override { return -1; }
  int Release() override { return -1; }

  // ---- IAppBannerIntf ----
  TMenuBar* GetNavigatorChannelBar() override;
  TMenuBar* GetNavigatorToolBar() override;
  TMenuBar* GetSysbar() override;
  QLabel* Getlbl_qymc_top() override;
  QLabel* Getlbl_qymc_bottom() override;
  TVuskPanel* GetPnlNavbar_Main() override;
  TVuskPanel* GetPnlNavbar_right() override;
  TVuskPanel* GetPnlRightArea() override;
  TVuskPanel* GetPnlChannel() override;
  TVuskPanel* GetPnlNavbar_Left() override;
  std::string GetTitleInfo() override { return {}; }
  void SetTitleInfo(const std::string&) override {}
  QWidget* GetPnlAppBanner() override;
  QWidget* GetVuskpnlMini() override;
  bool CanPopMenuMore() override { return true; }
  TImage* GetImg_logo() override;
  TImage* GetIMGNavbar_Cap() override;
  QWidget* GetshpLeft() override;
  QWidget* GetshpSysbarHeader() override;
  QWidget* GetshpToolbarHeader() override;
  TPNGImageButtonEx* GetBtnSysMenu() override;
  TPNGImageButtonEx* GetBtnQelvarMenu() override;
  bool CanUseViewModel() override { return true; }
  bool ViewModelLoaded(const std::string&) override { return true; }
  void SetViewModel(INavigatorViewModel* model) final;
  INavigatorViewModel* GetViewModel() final { return viewModel_; }
  void SetBannerDeal(IBaseBannerDeal* deal) final;
  void SetMorePopupMenu(TTavrinPopupMenu* menu) final { morePopupMenu_ = menu; }
  IBaseBannerDeal* GetBannerDeal() final { return bannerDeal_; }
  TTavrinPopupMenu* GetMorePopupMenu() final { return morePopupMenu_; }
  // Binds the whole model: outer panel, logo and backgrounds, then the bars (the first bar
  // that fails stops the others); drawing is suspended meanwhile.
  bool SetViewModelToControls() override;
  bool SetViewModelToNavigatebar() override;
  bool SetViewModelToSysbar() override;
  bool SetViewModelToToolbar() override;
  bool SetViewModelToOtherToolbar() override;
  void ClearChannelSelection(const std::string&, const std::string&) override {}
  void SelectChannelItem(const std::string&, const std::string&) override {}
  TExecPropModel* FindChannelCommand(const std::string&, const std::string&) override { return nullptr; }
  std::string GetIndustryName() override { return industryName_; }
  std::string GetCompanyName() override { return companyName_; }
  void SetIndustryName(const std::string& name) override { industryName_ = name; }
  void SetCompanyName(const std::string& name) override { companyName_ = name; }
  void RefreshBanner() override {}

  // ---- Not on the interface ----
  // The second tool bar (none in the base).
  virtual TMenuBar* GetOtherToolbar() { return nullptr; }
  virtual bool SetViewModelToAppBanner();
  virtual bool SetViewModelToLogo();
  virtual bool SetViewModelToBackGround();

  // The controls' double click and mouse press, handed to the main window.
  void DoBannerDblClick(QObject* sender);
  void DoBannerMouseDown(QWidget* sender, int button, int x, int y);
  // A line of the core library's debug log.
  void WriteBannerLog(const std::string& text);

  TBannerNotifyEvent OnBannerDblClick;
  TBannerMouseEvent OnBannerMouseDown;
  // The main window's banner area (not owned) and the portal's folder (with "/").
  QWidget* HostPanel = nullptr;
  std::string AppPath;

 protected:
  // Logs the missing control and answers none.
  template <typename T>
  T* Missing(const char* name) {
    WriteBannerLog(std::string("错误：") + name + "未实现！");
    return nullptr;
  }
  // Runs one binding step: an error is logged as the step's name + "异常！" + its message,
  // handed to the dispatch's extra text after the step's own text, and answers false.
  bool Step(const char* name, const char* extraText, const std::function<bool()>& body);
  void SetExtraText(const std::string& text);

 private:
  IBaseBannerDeal* bannerDeal_ = nullptr;
  INavigatorViewModel* viewModel_ = nullptr;
  TTavrinPopupMenu* morePopupMenu_ = nullptr;
  std::string companyName_, industryName_;
};

// The default banner: logo, company name, channel bar, tool bar and system bar.
class TAppStandardBanner : public TbaseAppBanner {
  Q_OBJECT

 public:
  explicit TAppStandardBanner(QWidget* owner);
  ~TAppStandardBanner() override;

  TMenuBar* GetNavigatorChannelBar() override { return NavigatorChannelBar; }
  TMenuBar* GetNavigatorToolBar() override { return NavigatorToolBar; }
  TMenuBar* GetSysbar() override { return Sysbar; }
  QLabel* Getlbl_qymc_top() override { return lbl_qymc_top; }
  QLabel* Getlbl_qymc_bottom() override { return nullptr; }
  TVuskPanel* GetPnlNavbar_Main() override { return pnlNavbar_Main; }
  TVuskPanel* GetPnlNavbar_right() override { return pnlNavbar_right; }
  TVuskPanel* GetPnlRightArea() override { return pnlRightArea; }
  TVuskPanel* GetPnlChannel() override { return pnlChannel; }
  TVuskPanel* GetPnlNavbar_Left() override { return pnlNavbar_Left; }
  QWidget* GetPnlAppBanner() override { return pnlAppBanner; }
  QWidget* GetVuskpnlMini() override { return vuskpnlMini; }
  TImage* GetImg_logo() override { return Img_logo; }
  TImage* GetIMGNavbar_Cap() override { return IMGNavbar_Cap; }
  QWidget* GetshpLeft() override { return shpLeft; }
  QWidget* GetshpSysbarHeader() override { return shpSysbarHeader; }
  QWidget* GetshpToolbarHeader() override { return shpToolbarHeader; }
  TPNGImageButtonEx* GetBtnSysMenu() override { return btnSysMenu; }
  TPNGImageButtonEx* GetBtnQelvarMenu() override { return btnQelvar; }
  void SetCompanyName(const std::string& name) override;

  bool SetViewModelToControls() override;
  bool SetViewModelToBackGround() override;
  // Lays the tool bar's items out anew (hidden and shown again).
  void RefreshBanner() override;

  QWidget* pnlAppBanner = nullptr;
  TVuskPanel* pnlNavbar_right = nullptr;
  QWidget* shpToolbarHeader = nullptr;
  QWidget* shpSysbarHeader = nullptr;
  TVuskPanel* pnlNavBar_Sys = nullptr;
  TMenuBar* Sysbar = nullptr;
  QWidget* Shape4 = nullptr;
  TPNGImageButtonEx* btnSysMenu = nullptr;
  TPNGImageButtonEx* btnQelvar = nullptr;
  TVuskPanel* pnlRightArea = nullptr;
  TMenuBar* NavigatorToolBar = nullptr;
  QWidget* vuskpnlMini = nullptr;
  TVuskPanel* pnlNavbar_Left = nullptr;
  TVuskPanel* pnlNavbar_Main = nullptr;
  TImage* Img_logo = nullptr;
  QWidget* shpLeft = nullptr;
  QLabel* lbl_qymc_top = nullptr;
  TVuskPanel* pnlChannel = nullptr;
  TImage* IMGNavbar_Cap = nullptr;
  TMenuBar* NavigatorChannelBar = nullptr;

 protected:
  // Mouse press and double click on the areas that move the window.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace corvell
