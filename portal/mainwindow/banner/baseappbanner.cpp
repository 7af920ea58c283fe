/*
 * Fills a banner's panels, logo and menu bars from a view model and builds the standard layout
 * that holds them. SetViewModelToControls runs the binding steps in order; a step fetches its
 * widgets through getters and leaves the actual binding to the deal object, so without one it does
 * little beyond clearing and sizing. An exception inside a step becomes a log line, an extra text
 * and a false result. The derived banner creates the widgets, routes mouse presses to the handlers
 * and adjusts the right panel after a binding.
 */
#include "banner/baseappbanner.h"

#include <exception>

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "banner/pngbuttons.h"
#include "listmenu/ListMenu.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "panel/VuskPanel.h"
#include "win/paths.h"

namespace corvell {

namespace {

// Drawing of a widget suspended for a scope, restored on every path.
class TUpdateLock {
 public:
  // The earlier state is kept, not assumed: a widget whose updates were already off stays off when
  // the scope ends. w must not be null.
  explicit TUpdateLock(QWidget* w) : w_(w), was_(w->updatesEnabled()) { w_->setUpdatesEnabled(false); }
  ~TUpdateLock() { w_->setUpdatesEnabled(was_); }

 private:
  QWidget* w_;
  bool was_;
};

// An update bracket of a bar's items, closed on every path.
class TMenusUpdate {
 public:
  // A null bar gives a null menus_ and both bracket calls are skipped, so a step can open the
  // bracket before it tests the bar.
  explicit TMenusUpdate(TMenuBar* bar) : menus_(bar ? &bar->Menus() : nullptr) {
    if (menus_) menus_->BeginUpdate();
  }
  ~TMenusUpdate() {
    if (menus_) menus_->EndUpdate();
  }
  TTvMenus* Menus() const { return menus_; }

 private:
  TTvMenus* menus_;
};

}  // namespace

TbaseAppBanner::TbaseAppBanner(QWidget* owner) : QWidget(owner) {
  resize(1008, 175);
  QFont f(QStringLiteral("宋体"));
  // A size in pixels does not grow with the screen's DPI, as points would, so the text keeps its
  // proportion to the banner's fixed pixel heights.
  f.setPixelSize(12);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  // Without this a child widget does not paint its own Window colour, and the white set above
  // would not show.
  setAutoFillBackground(true);
  OnBannerDblClick = nullptr;
  OnBannerMouseDown = nullptr;
}

// The models are not released: the module that made them may be gone by then.
TbaseAppBanner::~TbaseAppBanner() = default;

// Identifiers are compared by their text, not by address. An unknown one sets *out to null, while
// a null out is refused before anything is written.
long TbaseAppBanner::QueryInterface(const char* iid, void** out) {
  if (!out) return kInfNoInterface;
  // A string_view must not be built from a null pointer, so a null iid is treated as an empty
  // text.
  const std::string_view id(iid ? iid : "");
  if (id == IAppBannerIntf::kIID || id == IInfBase::kIID) {
    *out = static_cast<IAppBannerIntf*>(this);
    return kInfOk;
  }
  *out = nullptr;
  return kInfNoInterface;
}

// The base constructor creates none of these parts, so each getter here passes its own name to
// Missing. The binding steps below test what the getters return for null before they use it.
TMenuBar* TbaseAppBanner::GetNavigatorChannelBar() { return Missing<TMenuBar>("GetNavigatorChannelBar"); }
TMenuBar* TbaseAppBanner::GetNavigatorToolBar() { return Missing<TMenuBar>("GetNavigatorToolBar"); }
TMenuBar* TbaseAppBanner::GetSysbar() { return Missing<TMenuBar>("GetSysbar"); }
QLabel* TbaseAppBanner::Getlbl_qymc_top() { return Missing<QLabel>("Getlbl_qymc_top"); }
QLabel* TbaseAppBanner::Getlbl_qymc_bottom() { return Missing<QLabel>("Getlbl_qymc_bottom"); }
TVuskPanel* TbaseAppBanner::GetPnlNavbar_Main() { return Missing<TVuskPanel>("GetPnlNavbar_Main"); }
TVuskPanel* TbaseAppBanner::GetPnlNavbar_right() { return Missing<TVuskPanel>("GetPnlNavbar_right"); }
TVuskPanel* TbaseAppBanner::GetPnlRightArea() { return Missing<TVuskPanel>("GetPnlRightArea"); }
TVuskPanel* TbaseAppBanner::GetPnlChannel() { return Missing<TVuskPanel>("GetPnlChannel"); }
TVuskPanel* TbaseAppBanner::GetPnlNavbar_Left() { return Missing<TVuskPanel>("GetPnlNavbar_Left"); }
QWidget* TbaseAppBanner::GetPnlAppBanner() { return Missing<QWidget>("GetPnlAppBanner"); }
QWidget* TbaseAppBanner::GetVuskpnlMini() { return Missing<QWidget>("GetVuskpnlMini"); }
TImage* TbaseAppBanner::GetImg_logo() { return Missing<TImage>("GetImg_logo"); }
TImage* TbaseAppBanner::GetIMGNavbar_Cap() { return Missing<TImage>("GetIMGNavbar_Cap"); }
QWidget* TbaseAppBanner::GetshpLeft() { return Missing<QWidget>("GetshpLeft"); }
QWidget* TbaseAppBanner::GetshpSysbarHeader() { return Missing<QWidget>("GetshpSysbarHeader"); }
QWidget* TbaseAppBanner::GetshpToolbarHeader() { return Missing<QWidget>("GetshpToolbarHeader"); }
TPNGImageButtonEx* TbaseAppBanner::GetBtnSysMenu() { return Missing<TPNGImageButtonEx>("GetBtnSysMenu"); }
TPNGImageButtonEx* TbaseAppBanner::GetBtnQelvarMenu() { return Missing<TPNGImageButtonEx>("GetBtnQelvarMenu"); }

// The new model is referenced before the old one is released, so an object that only the old model
// keeps alive survives the switch. Setting the same model again changes no count, and null just
// drops the current one.
void TbaseAppBanner::SetViewModel(INavigatorViewModel* model) {
  if (model == viewModel_) return;
  if (model) model->AddRef();
  // The member is switched before the release, so code that runs inside Release already finds the
  // new model.
  INavigatorViewModel* old = std::exchange(viewModel_, model);
  if (old) old->Release();
}

// Counted in the same order as the model. Null is allowed: the steps test bannerDeal_ before each
// use.
void TbaseAppBanner::SetBannerDeal(IBaseBannerDeal* deal) {
  if (deal == bannerDeal_) return;
  if (deal) deal->AddRef();
  IBaseBannerDeal* old = std::exchange(bannerDeal_, deal);
  if (old) old->Release();
}

void TbaseAppBanner::DoBannerDblClick(QObject* sender) {
  if (OnBannerDblClick) OnBannerDblClick(sender);
}

void TbaseAppBanner::DoBannerMouseDown(QWidget* sender, int button, int x, int y) {
  if (OnBannerMouseDown) OnBannerMouseDown(sender, button, x, y);
}

void TbaseAppBanner::WriteBannerLog(const std::string& text) { brantle::WriteDebugLog(text); }

void TbaseAppBanner::SetExtraText(const std::string& text) {
  // Without a deal object the text is dropped, so the log line is then the only trace of an error.
  if (bannerDeal_) bannerDeal_->SetExtraText(text);
}

// Runs one binding step and returns its result, or false after an exception. If the logo step
// throws "x", the log gets "SetViewModelToLogo异常！x" and the extra text becomes
// "SetViewModelToLogo发生异常. x".
bool TbaseAppBanner::Step(const char* name, const char* extraText, const std::function<bool()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    WriteBannerLog(std::string(name) + "异常！" + e.what());
    SetExtraText(std::string(extraText) + e.what());
  } catch (...) {
    WriteBannerLog(std::string(name) + "异常！");
    SetExtraText(extraText);
  }
  return false;
}

bool TbaseAppBanner::SetViewModelToControls() {
  // Held until the method returns, so a half-bound banner is not painted between two steps.
  TUpdateLock lock(this);
  bool r = false;
  try {
    // The results of these three steps are not used: a banner without a logo can still bind
    // successfully.
    SetViewModelToAppBanner();
    SetViewModelToLogo();
    SetViewModelToBackGround();
    // The chain stops at the first false, so a failing channel bar leaves the system bar and the
    // toolbars untouched.
    r = SetViewModelToNavigatebar() && SetViewModelToSysbar() && SetViewModelToToolbar() &&
        SetViewModelToOtherToolbar();
    WriteBannerLog("SetViewModelToControls成功！");
  } catch (const std::exception& e) {
    // Catches what Step does not see, such as an exception from a bar getter, which runs before
    // its step enters Step.
    WriteBannerLog(std::string("SetViewModelToControls异常！") + e.what());
    SetExtraText(std::string("接口数据给控件赋值发生异常. ") + e.what());
    r = false;
  }
  return r;
}

bool TbaseAppBanner::SetViewModelToAppBanner() {
  return Step("SetViewModelToAppBanner", "SetViewModelToAppBanner发生异常. ", [this] {
    QWidget* panel = GetPnlAppBanner();
    // A missing panel or model gives false, but a missing deal object does not.
    if (!panel || !viewModel_) return false;
    if (bannerDeal_) bannerDeal_->ApplyPanelModel(panel, viewModel_);
    return true;
  });
}

bool TbaseAppBanner::SetViewModelToLogo() {
  return Step("SetViewModelToLogo", "SetViewModelToLogo发生异常. ", [this] {
    if (!viewModel_) return false;
    TImage* logo = GetImg_logo();
    if (!logo) return false;
    IImageModel* model = viewModel_->GetLogo();
    if (!model) return false;
    if (bannerDeal_) bannerDeal_->ApplyLogo(logo, model);
    return true;
  });
}

bool TbaseAppBanner::SetViewModelToBackGround() {
  return Step("SetViewModelToBackGround", "SetViewModelToBackGround发生异常. ", [this] {
    // Here a missing model counts as done, unlike in the panel and logo steps, where it gives
    // false.
    if (!viewModel_) return true;
    // Sets the background of one side panel and then makes the panel as wide as the normal
    // picture. A width of -5 becomes 0. If the panel or its picture set is missing, both stay as
    // they were.
    const auto side = [this](TVuskPanel* panel, IImageModel* set) {
      if (!panel || !set) return;
      if (bannerDeal_) bannerDeal_->ApplyPanelBackground(panel, set);
      if (const IImageProperty* normal = set->GetNormal()) panel->setFixedWidth(std::max(0, normal->GetWidth()));
    };
    side(GetPnlNavbar_Left(), viewModel_->GetLeftBack());
    side(GetPnlNavbar_right(), viewModel_->GetRightBack());
    // The middle panel gets no fixed width, because in the standard layout it stretches over the
    // space between the sides.
    TVuskPanel* main = GetPnlNavbar_Main();
    IImageModel* mainBack = viewModel_->GetMainBack();
    if (main && mainBack && bannerDeal_) bannerDeal_->ApplyPanelBackground(main, mainBack);
    return true;
  });
}

bool TbaseAppBanner::SetViewModelToNavigatebar() {
  TMenuBar* bar = GetNavigatorChannelBar();
  // Opened outside Step, so EndUpdate runs after Step has dealt with an exception, and the bar is
  // not left in update mode.
  TMenusUpdate update(bar);
  return Step("SetViewModelToNavigatebar", "接口数据给导航栏赋值发生异常. ", [&] {
    // Cleared before the model is tested, so the channel bar ends up empty without a model. The
    // system bar and toolbar steps return earlier in that case and keep their items.
    if (update.Menus()) update.Menus()->ClearMenus();
    if (!viewModel_) return true;
    IActionList* list = viewModel_->GetChannelBar();
    if (!bar || !list) return true;
    // In the standard layout the cap sits above the channel bar, so its height decides how far
    // down the bar starts.
    if (TImage* cap = GetIMGNavbar_Cap()) cap->setFixedHeight(std::max(0, list->GetHeaderHeight()));
    if (!bannerDeal_) return true;
    bannerDeal_->BindActionList(bar, list, 5);
    bannerDeal_->SetPopMenuMore(morePopupMenu_, list, 5);
    // The tail item is added once the list has been bound, and inside the same update bracket.
    TTvMenuItem* tail = bar->Menus().Add();
    bannerDeal_->BindItem(tail, list->GetTailAction(), 5);
    return true;
  });
}

bool TbaseAppBanner::SetViewModelToSysbar() {
  if (!viewModel_) return true;
  TMenuBar* bar = GetSysbar();
  TMenusUpdate update(bar);
  return Step("SetViewModelToSysbar", "接口数据给系统工具栏赋值发生异常. ", [&] {
    if (update.Menus()) update.Menus()->ClearMenus();
    IActionList* list = viewModel_->GetSysBar();
    if (!bar || !list) return true;
    // This spacer lies above the system bar's strip in the standard layout, so its height pushes
    // the strip down.
    if (QWidget* header = GetshpSysbarHeader()) header->setFixedHeight(std::max(0, list->GetHeaderHeight()));
    if (bannerDeal_) bannerDeal_->BindActionList(bar, list, 0);
    return true;
  });
}

bool TbaseAppBanner::SetViewModelToToolbar() {
  if (!viewModel_) return true;
  TMenuBar* bar = GetNavigatorToolBar();
  TMenusUpdate update(bar);
  return Step("SetViewModelToToolbar", "接口数据给工具栏赋值发生异常. ", [&] {
    if (update.Menus()) update.Menus()->ClearMenus();
    IActionList* list = viewModel_->GetToolBar();
    if (!bar || !list) return true;
    // The toolbar's spacer comes first in the right column, so it moves the system bar's strip as
    // well. Header heights of 4 and 6 with the 20-pixel strip leave 59 of the 89 pixels for the
    // tool area.
    if (QWidget* header = GetshpToolbarHeader()) header->setFixedHeight(std::max(0, list->GetHeaderHeight()));
    if (bannerDeal_) bannerDeal_->BindActionList(bar, list, 0);
    return true;
  });
}

bool TbaseAppBanner::SetViewModelToOtherToolbar() {
  TMenuBar* bar = GetOtherToolbar();
  // A banner without a second toolbar has to succeed here, because a false would make the whole
  // binding fail.
  if (!bar) return true;
  return Step("SetViewModelToOtherToolbar", "接口数据给工具栏赋值发生异常. ", [&] {
    bar->Menus().ClearMenus();
    // Without a model the list is null, and the bar is just left cleared.
    IActionList* list = viewModel_ ? viewModel_->GetSecondToolBar() : nullptr;
    if (list && bannerDeal_) bannerDeal_->BindActionList(bar, list, 0);
    return true;
  });
}

// ---- TAppStandardBanner ----

namespace {

// Returns the pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <typename T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Passing w to the constructor installs the layout on it, so w must not have one yet, and w then
// owns it. Margins and spacing are set to zero because the style's defaults would add gaps between
// the fixed-size parts.
QHBoxLayout* Row(QWidget* w) {
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

QVBoxLayout* Column(QWidget* w) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

// Settings common to the standard banner's bars. The item alignment differs, so the tool bar and
// the channel bar set it themselves afterwards.
void SetUpBar(TMenuBar* bar) {
  TMenuContainer& c = bar->Menus().MenuContainer();
  c.SetDisplayStyle(dsExpand);
  c.SetAutoPopup(true);
  c.SetPopupPosion(ppDownRight);
  c.SetMultiSelect(false);
  c.SetOverflowStyle(osNone);
  c.SetAutoWidth(true);
}

}  // namespace

// Parents are made before their children, since each part takes its parent in the constructor. Qt
// deletes the parts along with the banner.
TAppStandardBanner::TAppStandardBanner(QWidget* owner) : TbaseAppBanner(owner) {
  WriteBannerLog("begin TAppStandardBanner.Create ");
  setObjectName("TAppStandardBanner");
  QVBoxLayout* outer = Column(this);
  pnlAppBanner = Named(new QWidget(this), "pnlAppBanner");
  pnlAppBanner->setFixedHeight(89);
  outer->addWidget(pnlAppBanner);
  // Takes the height below the panel: of the 175 pixels set by the base class 89 belong to the
  // panel, and 86 go here.
  outer->addStretch(1);
  QHBoxLayout* banner = Row(pnlAppBanner);

  pnlNavbar_Left = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_Left");
  pnlNavbar_Left->setFixedWidth(0);
  pnlNavbar_Main = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_Main");
  pnlNavbar_right = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_right");
  // Starting width only. The background step can replace it with the picture's width and then
  // takes 132 pixels off.
  pnlNavbar_right->setFixedWidth(326);
  banner->addWidget(pnlNavbar_Left);
  banner->addWidget(pnlNavbar_Main, 1);
  banner->addWidget(pnlNavbar_right);

  // The right panel: the header spacers, the system bar's strip and the tool area.
  QVBoxLayout* right = Column(pnlNavbar_right);
  shpToolbarHeader = Named(new QWidget(pnlNavbar_right), "shpToolbarHeader");
  shpSysbarHeader = Named(new QWidget(pnlNavbar_right), "shpSysbarHeader");
  // Both spacers start without height and get it from their lists when the bars are bound.
  shpToolbarHeader->setFixedHeight(0);
  shpSysbarHeader->setFixedHeight(0);
  pnlNavBar_Sys = Named(new TVuskPanel(pnlNavbar_right), "pnlNavBar_Sys");
  pnlNavBar_Sys->setFixedHeight(20);
  pnlNavBar_Sys->SetTransparent(true);
  pnlRightArea = Named(new TVuskPanel(pnlNavbar_right), "pnlRightArea");
  pnlRightArea->SetTransparent(true);
  right->addWidget(shpToolbarHeader);
  right->addWidget(shpSysbarHeader);
  right->addWidget(pnlNavBar_Sys);
  right->addWidget(pnlRightArea, 1);

  QHBoxLayout* sys = Row(pnlNavBar_Sys);
  btnQelvar = MakePngButton(pnlNavBar_Sys, "btnQelvar", 48, 20);
  SetPngButton(btnQelvar, false);
  btnSysMenu = MakePngButton(pnlNavBar_Sys, "btnSysMenu", 32, 20);
  Shape4 = Named(new QWidget(pnlNavBar_Sys), "Shape4");
  Shape4->setFixedWidth(6);
  Sysbar = Named(new TMenuBar(pnlNavBar_Sys), "Sysbar");
  Sysbar->setFixedWidth(48);
  SetUpBar(Sysbar);
  // The leading stretch takes the spare width, so the buttons and the system bar stay at the right
  // edge.
  sys->addStretch(1);
  sys->addWidget(PngButtonWidget(btnQelvar));
  sys->addWidget(PngButtonWidget(btnSysMenu));
  sys->addWidget(Shape4);
  sys->addWidget(Sysbar);

  QHBoxLayout* tools = Row(pnlRightArea);
  NavigatorToolBar = Named(new TMenuBar(pnlRightArea), "NavigatorToolBar");
  SetUpBar(NavigatorToolBar);
  NavigatorToolBar->Menus().MenuContainer().SetItemAlign(miaLeft);
  vuskpnlMini = Named(new QWidget(pnlRightArea), "vuskpnlMini");
  // The background step narrows this panel to 10, which is 132 pixels less, the same amount it
  // takes from the right panel.
  vuskpnlMini->setFixedWidth(142);
  tools->addStretch(1);
  tools->addWidget(NavigatorToolBar, 1);
  tools->addWidget(vuskpnlMini);

  // The main panel: logo, spacer, channel area; the company name stands free at the top left.
  QHBoxLayout* main = Row(pnlNavbar_Main);
  Img_logo = Named(new TImage(pnlNavbar_Main), "Img_logo");
  Img_logo->SetAutoSize(true);
  Img_logo->SetCenter(true);
  Img_logo->SetTransparent(true);
  shpLeft = Named(new QWidget(pnlNavbar_Main), "shpLeft");
  shpLeft->setFixedWidth(10);
  pnlChannel = Named(new TVuskPanel(pnlNavbar_Main), "pnlChannel");
  pnlChannel->SetTransparent(true);
  main->addWidget(Img_logo);
  main->addWidget(shpLeft);
  main->addWidget(pnlChannel, 1);
  // The label is not added to the layout, so it keeps the position set below. It is created after
  // the logo and the channel panel and therefore lies above them.
  lbl_qymc_top = Named(new QLabel(QStringLiteral("企业名称"), pnlNavbar_Main), "lbl_qymc_top");
  QFont lf(QStringLiteral("微软雅黑"));
  lf.setPixelSize(14);
  lbl_qymc_top->setFont(lf);
  lbl_qymc_top->setAttribute(Qt::WA_TranslucentBackground);
  lbl_qymc_top->move(0, 0);

  QVBoxLayout* channel = Column(pnlChannel);
  IMGNavbar_Cap = Named(new TImage(pnlChannel), "IMGNavbar_Cap");
  IMGNavbar_Cap->setFixedHeight(19);
  NavigatorChannelBar = Named(new TMenuBar(pnlChannel), "NavigatorChannelBar");
  SetUpBar(NavigatorChannelBar);
  NavigatorChannelBar->Menus().MenuContainer().SetItemAlign(miaTop);
  channel->addWidget(IMGNavbar_Cap);
  channel->addWidget(NavigatorChannelBar, 1);

  // The casts give the list one element type, as the parts are of different classes. The filter
  // sends the presses on these parts to eventFilter, since the parts have no handlers of their own
  // here.
  for (QWidget* w : {static_cast<QWidget*>(pnlNavBar_Sys), static_cast<QWidget*>(pnlRightArea),
                     static_cast<QWidget*>(Img_logo), static_cast<QWidget*>(pnlChannel),
                     static_cast<QWidget*>(IMGNavbar_Cap)})
    w->installEventFilter(this);

  // Pictures are optional: an exception while reading the settings or loading a file is logged,
  // and the banner is still created.
  try {
    const std::string appPath = brantle::GetAppPath();
    // Takes the file name from the settings, or def when there is none, and resolves it against
    // the application path. An empty value or a file that does not exist leaves that picture of
    // the button alone.
    const auto load = [&](const char* key, const char* def, int which) {
      const std::string value = brantle::GetSysConfigParam("SysCofig", key, def);
      if (value.empty()) return;
      const std::string file = win::NativePath(value, appPath);
      if (win::FileExists(file)) LoadPngButtonPicture(btnQelvar, which, file);
    };
    load("QelvarPngDown", "Image\\QelvarPngOver.png", 2);
    load("QelvarPngImg", "Image\\QelvarPngImg.png", 0);
    load("QelvarPngOver", "Image\\QelvarPngOver.png", 1);
  } catch (const std::exception& e) {
    WriteBannerLog(std::string("TAppStandardBanner.Create err :") + e.what());
  }
  WriteBannerLog("end TAppStandardBanner.Create");
}

TAppStandardBanner::~TAppStandardBanner() = default;

void TAppStandardBanner::SetCompanyName(const std::string& name) {
  TbaseAppBanner::SetCompanyName(name);
}

bool TAppStandardBanner::SetViewModelToControls() {
  const bool r = TbaseAppBanner::SetViewModelToControls();
  // Runs after the base method has returned, when its update lock is already released.
  RefreshBanner();
  return r;
}

bool TAppStandardBanner::SetViewModelToBackGround() {
  // The base step comes first because it may set the right panel to the picture's width, and the
  // reduction below has to start from that value.
  const bool r = TbaseAppBanner::SetViewModelToBackGround();
  vuskpnlMini->setFixedWidth(10);
  // Each binding takes 132 pixels from the right panel's present width.
  pnlNavbar_right->setFixedWidth(std::max(0, pnlNavbar_right->width() - 132));
  return r;
}

void TAppStandardBanner::RefreshBanner() {
  // isVisible is false as long as a parent is not shown, so !isHidden also catches a bar that
  // would appear with its window. A bar hidden on purpose stays hidden after the refresh.
  const bool shown = NavigatorToolBar->isVisible() || !NavigatorToolBar->isHidden();
  NavigatorToolBar->hide();
  if (shown) NavigatorToolBar->show();
}

// Handles the events of the parts registered in the constructor. The coordinates are relative to
// the watched part, not to the banner.
bool TAppStandardBanner::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint p = e->position().toPoint();
    DoBannerMouseDown(qobject_cast<QWidget*>(watched), static_cast<int>(e->button()), p.x(), p.y());
    return true;  // taken here: it does not travel on to the enclosing area
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    // Qt sends the second press of a double click as this event and not as a press, so a double
    // click gives one mouse-down call and then this one.
    DoBannerDblClick(watched);
    return true;
  }
  // The other events go on to the watched part, so painting, resizing and releases work as usual.
  return QWidget::eventFilter(watched, event);
}

}  // namespace corvell
