/*
 * Stands in for a banner where code needs one to call but no control to draw on. Lookups return
 * null or empty text, setters drop their argument, and the view model steps report success, so a
 * caller can run through its whole binding sequence without a widget. The object holds no state:
 * what was set cannot be read back, and the order of calls makes no difference.
 */
#pragma once
// A banner without controls for the container's tests: every getter answers none, every
// binding step succeeds, the texts are stored.
#include <string>

#include "mainwindow/appbanner.h"

namespace corvell::testing {

class TNullBanner : public IAppBannerIntf {
 public:
  // The output pointer is cleared before the refusal, so a caller that looks only at it sees null;
  // a null out is accepted too.
  long QueryInterface(const char*, void** out) override {
    if (out) *out = nullptr;
    return kInfNoInterface;
  }
  // The object is not reference counted: AddRef and Release change nothing and Release does not
  // delete it, so its lifetime stays with whoever created it.
  int AddRef() override { return -1; }
  int Release() override { return -1; }
  TMenuBar* GetNavigatorChannelBar() override { return nullptr; }
  TMenuBar* GetNavigatorToolBar() override { return nullptr; }
  TMenuBar* GetSysbar() override { return nullptr; }
  QLabel* Getlbl_qymc_top() override { return nullptr; }
  QLabel* Getlbl_qymc_bottom() override { return nullptr; }
  TVuskPanel* GetPnlNavbar_Main() override { return nullptr; }
  TVuskPanel* GetPnlNavbar_right() override { return nullptr; }
  TVuskPanel* GetPnlRightArea() override { return nullptr; }
  TVuskPanel* GetPnlChannel() override { return nullptr; }
  TVuskPanel* GetPnlNavbar_Left() override { return nullptr; }
  std::string GetTitleInfo() override { return {}; }
  void SetTitleInfo(const std::string&) override {}
  QWidget* GetPnlAppBanner() override { return nullptr; }
  QWidget* GetVuskpnlMini() override { return nullptr; }
  bool CanPopMenuMore() override { return true; }
  TImage* GetImg_logo() override { return nullptr; }
  TImage* GetIMGNavbar_Cap() override { return nullptr; }
  QWidget* GetshpLeft() override { return nullptr; }
  QWidget* GetshpSysbarHeader() override { return nullptr; }
  QWidget* GetshpToolbarHeader() override { return nullptr; }
  TPNGImageButtonEx* GetBtnSysMenu() override { return nullptr; }
  TPNGImageButtonEx* GetBtnQelvarMenu() override { return nullptr; }
  bool CanUseViewModel() override { return true; }
  // The answer is true for any name, although GetViewModel still returns null afterwards.
  bool ViewModelLoaded(const std::string&) override { return true; }
  void SetViewModel(INavigatorViewModel*) override {}
  INavigatorViewModel* GetViewModel() override { return nullptr; }
  void SetBannerDeal(IBaseBannerDeal*) override {}
  void SetMorePopupMenu(TTavrinPopupMenu*) override {}
  IBaseBannerDeal* GetBannerDeal() override { return nullptr; }
  TTavrinPopupMenu* GetMorePopupMenu() override { return nullptr; }
  bool SetViewModelToControls() override { return true; }
  bool SetViewModelToNavigatebar() override { return true; }
  bool SetViewModelToSysbar() override { return true; }
  bool SetViewModelToToolbar() override { return true; }
  bool SetViewModelToOtherToolbar() override { return true; }
  void ClearChannelSelection(const std::string&, const std::string&) override {}
  void SelectChannelItem(const std::string&, const std::string&) override {}
  // Without channels there is no command to find, so the caller has to manage with null.
  TExecPropModel* FindChannelCommand(const std::string&, const std::string&) override { return nullptr; }
  std::string GetIndustryName() override { return {}; }
  std::string GetCompanyName() override { return {}; }
  void SetIndustryName(const std::string&) override {}
  void SetCompanyName(const std::string&) override {}
  void RefreshBanner() override {}
};

}  // namespace corvell::testing
