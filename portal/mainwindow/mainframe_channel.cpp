// The channel bar's arrangement with the "more" popup, bar badges and the message button's
// style.
#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/paramstr.h"
#include "listmenu/ListMenu.h"
#include "listmenu/ListMenuPanel.h"
#include "mainwindow/channelrules.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/popups/messagepopup.h"
#include "menubar/MenuBar.h"
#include "panel/VuskPanel.h"
#include "viewmodel/execprop.h"
#include "win/debugout.h"
#include "win/paths.h"
#include "win/text.h"

using namespace corvell;

namespace {

// The right edge counts as part of the item, hence the added one: Left 10 and Right 89 give 80.
int ItemWidth(const TTvMenuItem* item) {
  const TRect& r = item->BodyRect();
  return r.Right - r.Left + 1;
}

// Items that carry no TExecPropModel give an empty string, which ShowInPopMenu reads as "not
// marked for the popup".
std::string ItemParams(const TTvMenuItem* item) {
  const auto* command = item ? dynamic_cast<const TExecPropModel*>(item->Data()) : nullptr;
  return command ? command->Params : std::string();
}

bool ShowInPopMenu(const TTvMenuItem* item) { return brantle::ReadParamValue(ItemParams(item), "ShowInPopMenu") == "1"; }

TTvMenuItem* FindTopItem(TMenuBar* bar, const std::string& name) {
  if (!bar) return nullptr;
  TTvMenus& menus = bar->Menus();
  for (int i = 0; i < menus.Count(); ++i)
    if (TTvMenuItem* item = menus.Items(i); item && win::SameTextAscii(item->Name(), name)) return item;
  return nullptr;
}

// The action of that id among the navigation view's bars.
IAction* FindViewAction(INavigatorViewModel* view, const std::string& id) {
  if (!view) return nullptr;
  // The bars are searched in this order and the first match wins, so an id present in two bars
  // resolves to the tool bar before the channel bar.
  for (IActionList* list : {view->GetToolBar(), view->GetChannelBar(), view->GetSecondToolBar(), view->GetSysBar()}) {
    if (!list) continue;
    for (int i = 0, n = list->GetCount(); i < n; ++i)
      if (IAction* a = list->GetItem(i); a && win::SameTextAscii(win::Trim(a->GetId()), id)) return a;
  }
  return nullptr;
}

}  // namespace

bool Tfrm_MainFrame::IsMRWYBanner() const { return win::SameTextAscii(bannerClassName_, "TMRWYAppBanner"); }

// Measures the items, lets channel::Arrange decide which stay on the bar and which go to the
// popup, then applies that to both menus. Nothing happens without a banner, a bar or a "more"
// item. The "more" item has to be the last one, since the loops leave out the last index: with 6
// items they cover 0 to 4.
void Tfrm_MainFrame::ArrangeChannelBar() {
  if (!banner_) return;
  TMenuBar* bar = banner_->GetNavigatorChannelBar();
  TTvMenuItem* more = moreMenuItem_;
  if (!bar || !more) return;
  TTvMenus& menus = bar->Menus();
  if (menus.IndexOf(more) < 0) return;  // remembered from a bar that was filled again
  const int count = menus.Count();
  if (count <= 1) return;
  // Shown for now so that it takes part in the measuring; step 5 sets its final visibility.
  more->SetVisible(true);
  // 2. The available width.
  int w = 0;
  if (IsMRWYBanner())
    w = bar->width();
  else if (TVuskPanel* panel = banner_->GetPnlChannel())
    w = panel->width();
  // Room for the "more" item is set aside before anything else is placed: a width of 800 and a
  // "more" item of 80 leave 720 for the others.
  w -= ItemWidth(more);
  // 3, 4. The items but the last.
  std::vector<channel::TItem> items;
  bool anyPop = false;
  for (int i = 0; i < count - 1; ++i) {
    TTvMenuItem* item = menus.Items(i);
    channel::TItem it;
    it.width = item ? ItemWidth(item) : 0;
    it.listed = item && IsListedChannelItem(item->Name());
    it.showInPop = item && ShowInPopMenu(item);
    anyPop = anyPop || it.showInPop;
    // An entry is added even for a null item, with width 0. The positions in items, onBar and
    // inPopup must keep matching the menu indexes.
    items.push_back(it);
  }
  const bool alwaysMore = MainFrameHooks().microPortalParam("MoreMenuAlwaysDisplay", "0") == "1";
  const bool frameA01 = brantle::GetRealFrameCode() == "A01";
  const channel::TArrangement a = channel::Arrange(items, w, frameA01, alwaysMore);
  if (frameA01 || alwaysMore || anyPop)
    win::OutputDebugString("MaxBarWidth:" + std::to_string(w) + ",MoreItemStartIndex:[" + std::to_string(a.startIndex) +
                           "],MaxCount-2:[" + std::to_string(count - 2) + "]");
  // 5.
  more->SetVisible(a.moreVisible);
  // 6. Both collections in update mode, the bar hidden.
  TTavrinMenus* popupItems = PopMenuMore ? &PopMenuMore->Menus() : nullptr;
  // isHidden tells whether the bar itself was hidden, whereas isVisible would also be false while
  // a parent window is not yet shown. Using that instead would leave the bar hidden after an
  // arrangement made before the window appears.
  const bool barShown = !bar->isHidden();
  int visiblePopupItems = 0;
  menus.BeginUpdate();
  if (popupItems) popupItems->BeginUpdate();
  bar->hide();
  // Runs on both the normal and the exception path. Each BeginUpdate needs its EndUpdate, and a
  // bar hidden here must come back, or the menus would stay locked after an error.
  const auto restore = [&] {
    if (popupItems) popupItems->EndUpdate();
    menus.EndUpdate();
    if (barShown) bar->show();
  };
  try {
    for (int i = 0; i < count - 1; ++i) {
      TTvMenuItem* item = menus.Items(i);
      if (!item) continue;
      item->SetVisible(a.onBar[i]);
      // Popup item i stands for bar item i, so both menus must be filled in the same order. A
      // popup item that is null is skipped and not counted towards the popup's width.
      if (TTavrinMenuItem* p = popupItems ? popupItems->Items(i) : nullptr) {
        p->SetVisible(a.inPopup[i]);
        p->SetCanSelected(a.inPopup[i]);
        p->SetEnabled(item->Enabled());
        if (a.inPopup[i]) ++visiblePopupItems;
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // 7. The popup's size.
  if (!PopMenuMore) return;
  PopMenuMore->SetAutoHeight(false);
  PopMenuMore->SetAutoWidth(false);
  PopMenuMore->SetHeight(bar->height());
  PopMenuMore->SetWidth(bar->width());
  if (IsMRWYBanner()) {
    // For this banner the popup's option size follows the first bar item, and the width is zeroed
    // so that PopupWidth below starts from 0 instead of the bar's width.
    if (TTvMenuItem* first = menus.Items(0)) PopMenuMore->MenuOptions().SetSize(ItemWidth(first));
    PopMenuMore->SetWidth(0);
  }
  PopMenuMore->SetWidth(
      channel::PopupWidth(PopMenuMore->Width(), PopMenuMore->MenuOptions().Size(), visiblePopupItems));
}

bool Tfrm_MainFrame::IsListedChannelItem(const std::string& name) const {
  for (const std::string& listed : channelItemList_)
    if (win::SameTextAscii(listed, name)) return true;
  return false;
}

void Tfrm_MainFrame::MoreChannelItemClick() {
  if (banner_ && banner_->CanPopMenuMore()) ShowMoreChannelPopup();
}

void Tfrm_MainFrame::ShowMoreChannelPopup() {
  TMenuBar* bar = banner_ ? banner_->GetNavigatorChannelBar() : nullptr;
  if (!bar || !PopMenuMore) return;
  QWidget* parent = bar->parentWidget();
  // The timer watches the pointer while the popup is open; tmrSpyPopTimer stops it once the panel
  // is gone.
  tmrSpyPop->start();
  int x = bar->x(), y = bar->height() + 20;
  if (IsMRWYBanner()) {
    int sum = 0;
    TTvMenus& menus = bar->Menus();
    for (int i = 0; i < menus.Count() - 1; ++i)
      if (TTvMenuItem* item = menus.Items(i); item && item->Visible()) sum += ItemWidth(item);
    // Puts the popup 8 short of the end of the visible items, but no further right than the bar's
    // edge. With the bar at 0, width 1000 and a popup of 200, items totalling 300 give 292, while
    // 900 would give 892 and is held to 800.
    x = std::min(bar->x() + bar->width() - PopMenuMore->Width(), bar->x() + sum - 8);
    y = bar->height();
  }
  // The bar's x is relative to its parent, so the parent does the mapping. Without one the bar
  // maps its own coordinates, where its left edge is 0.
  const QPoint p = parent ? parent->mapToGlobal(QPoint(x, y)) : bar->mapToGlobal(QPoint(0, y));
  PopMenuMore->Popup(p.x(), p.y());
}

void Tfrm_MainFrame::tmrSpyPopTimer() {
  TTavrinPopupPanel* panel = PopMenuMore ? PopMenuMore->Panel() : nullptr;
  QWidget* panelWidget = panel;
  if (!panel || !panel->isVisible()) {
    tmrSpyPop->stop();
    return;
  }
  // WidgetUnderCursor is a callback that may be unset. It then counts as no widget, and the popup
  // closes on the first tick.
  QWidget* under = WidgetUnderCursor ? WidgetUnderCursor() : nullptr;
  TMenuBar* bar = banner_ ? banner_->GetNavigatorChannelBar() : nullptr;
  QWidget* barParent = bar ? bar->parentWidget() : nullptr;
  if (!under) {
    // Another program or the desktop.
    PopMenuMore->Menus().CloseMenu();
    tmrSpyPop->stop();
    return;
  }
  const bool inPopup = panelWidget && (under == panelWidget || panelWidget->isAncestorOf(under));
  // The popup stays open while the pointer is over the panel, one of its descendants or the bar's
  // parent widget. The timer is not stopped here; the next tick finds the panel invisible and
  // stops it.
  if (!inPopup && under != barParent) PopMenuMore->Menus().CloseMenu();  // as an outside click
}

// The channel bar is searched before the tool bar. An empty or unknown menu id is ignored without
// a log entry.
void Tfrm_MainFrame::SetChannelBadge(const std::string& params) {
  const channel::TBadgeRequest r = channel::ParseBadgeRequest(params);
  if (r.menuId.empty() || !banner_) return;
  TTvMenuItem* item = FindTopItem(banner_->GetNavigatorChannelBar(), r.menuId);
  if (!item) item = FindTopItem(banner_->GetNavigatorToolBar(), r.menuId);
  if (item) item->SetFlashNum(r.number);
}

// The stored pointer may outlive its item, so it is only compared with the items in the bars and
// returned once found. Code that needs the message item should call this instead of reading
// fields.badgeItem.
TTvMenuItem* Tfrm_MainFrame::MessageMenuItem() {
  auto* item = static_cast<TTvMenuItem*>(fields.badgeItem);
  if (!item || !banner_) return nullptr;
  // Only while it is still an item of one of the banner's bars (a bar filled again frees it).
  for (TMenuBar* bar : {banner_->GetNavigatorToolBar(), banner_->GetNavigatorChannelBar(), banner_->GetSysbar()})
    if (bar && bar->Menus().IndexOf(item) >= 0) return item;
  return nullptr;
}

void Tfrm_MainFrame::ApplyMessageBadgeStyle() {
  TTvMenuItem* item = MessageMenuItem();
  if (!item) return;
  std::string picture = win::NativePath("image\\top_mail_bg.png", win::ProgramDir());
  // The style comes from the view model's action, not from the menu item's own data. Without that
  // action the default picture is still loaded and the other settings stay as they are.
  IAction* action = banner_ ? FindViewAction(banner_->GetViewModel(), "ZEVO-MESSAGE") : nullptr;
  IExecPropModel* exec = action ? action->GetExecProp() : nullptr;
  if (exec) {
    const channel::TBadgeStyle s = channel::ParseBadgeStyle(exec->GetParams());
    if (s.backImage) {
      const std::string file = brantle::GetExistsFullImagePath("", *s.backImage);
      if (!file.empty() && win::FileExists(file)) picture = file;
    }
    if (s.backColor) item->SetFlashBackColor(static_cast<TColor>(*s.backColor));
    if (s.fontColor) {
      item->FlashNumFont().SetColor(static_cast<TColor>(*s.fontColor));
    }
    if (s.topMargin) item->SetFlashNumtopMargin(*s.topMargin);
    if (s.rightMargin) item->SetFlashNumRightMargin(*s.rightMargin);
    if (s.alwaysDisplay) {
      item->SetFlashNumAlwaysdisplay(*s.alwaysDisplay);
      // banner_ needs no check here, because MessageMenuItem returns an item only when there is a
      // banner.
      if (*s.alwaysDisplay && banner_->GetNavigatorToolBar()) banner_->GetNavigatorToolBar()->Repaint();
    }
  }
  if (win::FileExists(picture)) item->FlashPicture().LoadFromFile(picture);
  // Keeps the path that was chosen, even if the file was missing and nothing was loaded.
  badgePictureFile_ = picture;
}

void Tfrm_MainFrame::ShowMessagePopupAtItem(TTvMenuItem* item) {
  if (!item || !item->Collection()) return;
  TTvMenus* root = item->Collection()->Root();
  // The bar is found through the root of the item's collection, so a nested item works too. A root
  // hosted by something other than a TMenuBar shows no popup.
  auto* bar = root ? dynamic_cast<TMenuBar*>(root->Host()) : nullptr;
  if (!bar) return;
  const TRect& r = item->BodyRect();
  // The arrow points at the item's middle, 4 above its bottom edge: Left 100, Right 160 and Bottom
  // 60 give (130, 56) in the bar. mapTo requires the frame to be an ancestor of the bar.
  const QPoint arrow = bar->mapTo(this, QPoint((r.Left + r.Right) / 2, r.Bottom - 4));
  const QPoint topLeft = bar->mapTo(this, QPoint(r.Left, r.Top));
  ShowMessagePopup(this, arrow.x(), arrow.y(), QRect(topLeft, QSize(r.Right - r.Left, r.Bottom - r.Top)));
}
