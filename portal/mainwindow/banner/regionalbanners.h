/*
 * Builds alternative banners on TbaseAppBanner, which reaches their controls through virtual
 * getters; a getter that returns null means the banner lacks that control. TMRWYAppBanner replaces
 * the binding steps for the channel bar, tool bars and background, while TSHAppBanner and
 * TGDAppBanner replace just SetViewModelToControls and inherit the other steps. TfrmSelectHY is
 * filled by Setup, placed by ShowAt and reports a choice through a callback. The size and matching
 * rules are free functions on plain values, so they can be checked without any widget.
 */
#pragma once
// The regional banners a navigation model can name instead of the standard one:
// TMRWYAppBanner, two rows with the company name, its industry and an industry selector,
// the channel row centred or indented by the model; TSHAppBanner and TGDAppBanner, one row
// with a title picture and a second tool bar. And TfrmSelectHY, the industry drop-down.
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QWidget>

#include "banner/baseappbanner.h"
#include "navigation/navrules.h"

class QLabel;
class QLineEdit;

namespace corvell {

class TTvMenuItem;
class IImageModel;

// ---- Qt-free rules ----
// The industry drop-down's size: height min(maxHeight, count * itemSize + 1) + 14, width the
// widest title + 40, at least 155.
struct TSelectHYSize {
  int width = 0;
  int height = 0;
};
// The 14 is added after the cap, so the height can exceed maxHeight by that much. Five titles at
// itemSize 24 with maxHeight 300 give min(300, 121) + 14 = 135; twenty give min(300, 481) + 14 =
// 314. A widest title of 100 gives 140, which is raised to 155.
TSelectHYSize SelectHYSize(int count, int widestTitle, int itemSize, int maxHeight);
// The width of the channel indent: align 1 centres ((banner - channels) / 2, at least 0),
// align 0 indents by `indent`; other aligns keep `current`.
int ChannelLeftAreaWidth(int align, int bannerWidth, int channelWidth, int indent, int current);
// Whether a channel item's command (app code, function code, parameters) matches
// (appCode, code), ASCII case ignored: the app code and "childViewID" parameter, or the
// function code, or the "funccode" parameter.
bool ChannelCommandMatches(const std::string& cmdAppCode, const std::string& cmdFuncCode,
                           const std::string& cmdParams, const std::string& appCode, const std::string& code);

// There is no Q_OBJECT here: the choice leaves through a std::function instead of a signal, so
// qobject_cast cannot be used to find this form.
class TfrmSelectHY : public QWidget {
 public:
  using TSelectEvent = std::function<void(const nav::TIndustry& entry)>;
  explicit TfrmSelectHY(QWidget* owner);
  ~TfrmSelectHY() override;

  // The entries are kept by value in entries_, so the caller may pass a temporary such as the
  // result of IndustryLines. Anything onSelect captures by reference or pointer has to stay alive
  // for as long as the form can still call it.
  void Setup(const std::vector<nav::TIndustry>& lines, const std::string& current, int maxHeight,
             TSelectEvent onSelect);
  void ShowAt(int x, int y, const std::string& current);
  // The selection of an item (its entry is reported, then the form closes).
  void ItemSelected(TTvMenuItem* item);
  TMenuBar* mbHySelect = nullptr;
  TVuskPanel* VuskPanel1 = nullptr;

 protected:
  void changeEvent(QEvent* event) override;
  // Sees events just for objects on which this form was installed as a filter; returning true
  // keeps the event from its target.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<nav::TIndustry> entries_;
  // Owned here: clearing the vector or destroying the form deletes these objects, so a raw pointer
  // to one must not be used after either.
  std::vector<std::unique_ptr<TObject>> data_;
  // Calling an empty std::function throws std::bad_function_call, so a handler must be set before
  // an item is reported.
  TSelectEvent onSelect_;
};

// Arranges its own channel row by the ChannelLeftAreaWidth rule: with align 1, a 1000 pixel banner
// and 600 pixels of channels give an indent of (1000 - 600) / 2 = 200, and channels wider than the
// banner give 0. GetBtnQelvarMenu is not overridden, so the base version answers, which returns
// null.
class TMRWYAppBanner : public TbaseAppBanner {
  Q_OBJECT

 public:
  explicit TMRWYAppBanner(QWidget* owner);
  ~TMRWYAppBanner() override;

  TMenuBar* GetNavigatorChannelBar() override { return NavigatorChannelBar; }
  TMenuBar* GetNavigatorToolBar() override { return NavigatorToolBar; }
  TMenuBar* GetSysbar() override { return Sysbar; }
  QLabel* Getlbl_qymc_top() override { return lbl_qymc_top; }
  // Null on purpose: this banner has just the top company label, and code that uses the getter
  // must pass over the missing one.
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
  TMenuBar* GetOtherToolbar() override { return OtherToolbar; }
  bool CanPopMenuMore() override { return true; }
  // Accepts whatever model name is given; the argument is ignored.
  bool ViewModelLoaded(const std::string&) override { return true; }
  std::string GetTitleInfo() override;
  void SetTitleInfo(const std::string& text) override;

  // The bool results report whether a binding step succeeded. A step that fails should return
  // false and leave painting enabled again, as the tests demand of the standard banner.
  bool SetViewModelToControls() override;
  bool SetViewModelToNavigatebar() override;
  bool SetViewModelToToolbar() override;
  bool SetViewModelToOtherToolbar() override;
  bool SetViewModelToBackGround() override;
  void ClearChannelSelection(const std::string& appCode, const std::string& funcCode) override;
  // The code may be a child view ID, a function code or a "funccode" parameter, as
  // ChannelCommandMatches describes, so it is wider than the funcCode that ClearChannelSelection
  // takes.
  void SelectChannelItem(const std::string& appCode, const std::string& code) override;
  // Callers must be ready for null, which is also what the base version returns.
  TExecPropModel* FindChannelCommand(const std::string& appCode, const std::string& code) override;
  void SetCompanyName(const std::string& name) override;
  void SetIndustryName(const std::string& name) override;

  // The resize layout (also message 2025).
  void pnlAppBannerResize();
  void lblHyMcClick();
  // Has the signature of TfrmSelectHY::TSelectEvent, so it can serve as the drop-down's handler.
  // The entry is a reference, so copy whatever is needed after the call.
  void IndustrySelected(const nav::TIndustry& entry);
  void StyleChannelItem(TTvMenuItem* item, IImageModel* pictures, bool hideIcons);

  int ChannelWidth = 0;
  int BuildCount = 0;
  // Starts null, so test it before use.
  TfrmSelectHY* IndustrySelector = nullptr;
  // Runs inside each channel binding, after the items were bound (tests re-enter here).
  std::function<void()> OnChannelBinding;

  // The null defaults let the inline getters above return null, not an indeterminate pointer, if
  // they are called before a control has been created.
  QWidget* pnlAppBanner = nullptr;
  TVuskPanel* pnlNavbar_right = nullptr;
  QWidget* shpToolbarHeader = nullptr;
  QWidget* shpSysbarHeader = nullptr;
  TVuskPanel* pnlRightArea = nullptr;
  QWidget* vuskpnlMini = nullptr;
  TVuskPanel* pnlNavbar_Left = nullptr;
  TVuskPanel* pnlNavbar_Main = nullptr;
  TImage* Img_logo = nullptr;
  QWidget* shpLeft = nullptr;
  QLabel* lbl_qymc_top = nullptr;
  TVuskPanel* pnlChannel = nullptr;
  TImage* IMGNavbar_Cap = nullptr;
  QWidget* pnlHead = nullptr;
  TMenuBar* Sysbar = nullptr;
  TMenuBar* NavigatorToolBar = nullptr;
  QWidget* Shape4 = nullptr;
  TPNGImageButtonEx* btnSysMenu = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* lblTitleInfo = nullptr;
  QLabel* lblHyMc = nullptr;
  QWidget* pnlEditHYMC = nullptr;
  TPNGImageButtonEx* btnHyDropDown = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* xpModifyHY = nullptr;
  QLineEdit* edtFocuse = nullptr;
  QWidget* pnlEdit = nullptr;
  QWidget* pnlOtherToolArea = nullptr;
  TMenuBar* OtherToolbar = nullptr;
  QWidget* pnlNavBarBackground = nullptr;
  QWidget* pnlLeftArea = nullptr;
  TMenuBar* NavigatorChannelBar = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Returns a fresh vector, so the caller can change or keep it without touching the model.
  std::vector<nav::TIndustry> IndustryLines() const;
  QWidget* btnHyDropDownWidget() const;
};

// One class serves two layouts, chosen by the gd flag. Some controls exist in just one of them, so
// shared code must test btnQelvar, lblQyMC and lblNsrsbhUser for null before using them.
class TSHAppBanner : public TbaseAppBanner {
  Q_OBJECT

 public:
  // The layout comes in as an argument because, while this constructor runs, the object is not yet
  // a TGDAppBanner and a virtual call could not tell the two apart.
  explicit TSHAppBanner(QWidget* owner, bool gd = false);
  ~TSHAppBanner() override;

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
  // Can be null, since btnQelvar belongs to one of the two layouts.
  TPNGImageButtonEx* GetBtnQelvarMenu() override;
  TMenuBar* GetOtherToolbar() override { return OtherToolbar; }
  bool CanPopMenuMore() override { return true; }
  bool SetViewModelToControls() override;

  QWidget* pnlAppBanner = nullptr;
  TVuskPanel* pnlNavbar_right = nullptr;
  QWidget* shpToolbarHeader = nullptr;
  QWidget* shpSysbarHeader = nullptr;
  TVuskPanel* pnlNavBar_Sys = nullptr;
  TMenuBar* Sysbar = nullptr;
  QWidget* Shape4 = nullptr;
  TPNGImageButtonEx* btnSysMenu = nullptr;
  TPNGImageButtonEx* btnQelvar = nullptr;  // TSHAppBanner only
  QLabel* lblQyMC = nullptr;               // TGDAppBanner only
  TVuskPanel* pnlRightArea = nullptr;
  TMenuBar* NavigatorToolBar = nullptr;
  QWidget* vuskpnlMini = nullptr;
  QWidget* shp2 = nullptr;
  TVuskPanel* VuskPanel1 = nullptr;
  QWidget* shp1 = nullptr;
  TMenuBar* OtherToolbar = nullptr;
  QWidget* bvl1 = nullptr;
  QLabel* lblNsrsbhUser = nullptr;  // TGDAppBanner only
  TVuskPanel* pnlNavbar_Left = nullptr;
  TVuskPanel* pnlNavbar_Main = nullptr;
  TImage* Img_logo = nullptr;
  QWidget* shpLeft = nullptr;
  TVuskPanel* pnlChannel = nullptr;
  TImage* IMGNavbar_Cap = nullptr;
  QLabel* lbl_qymc_top = nullptr;
  QLabel* lblSysName = nullptr;
  TImage* imgTavrinTitle = nullptr;
  QWidget* Panel1 = nullptr;
  TMenuBar* NavigatorChannelBar = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The one data member here without a default value, so the constructor has to set it.
  bool gd_;
};

// Adds no behaviour beyond passing gd as true, but its own Q_OBJECT gives it its own class name at
// run time. A cast to TSHAppBanner also succeeds for it, so code that tells them apart must test
// for this type first.
class TGDAppBanner : public TSHAppBanner {
  Q_OBJECT

 public:
  explicit TGDAppBanner(QWidget* owner) : TSHAppBanner(owner, true) {}
};

}  // namespace corvell
