// The main window's menu visibility requests (kept across menu rebuilds), the left menu's
// small operations and the system menu.
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <exception>
#include <functional>

#include "banner/pngbuttons.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "hosting/menucommand.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "menu/menumodel.h"
#include "menu/menuvisibility.h"
#include "menubar/MenuBar.h"
#include "viewmodel/execprop.h"
#include "win/text.h"

using namespace corvell;

namespace {

// Every item of the collection and of its sub-menus, depth first (an item before its
// sub-items); the walk stops when the visitor answers true, which is then the answer.
bool WalkItems(TTvMenus& menus, const std::function<bool(TTvMenuItem*)>& visit, bool skipHidden = false) {
  // Count() is read again on each round and a null entry is stepped over. With skipHidden a hidden
  // item is passed over together with its whole sub-menu, even when items inside it are visible
  // themselves.
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* item = menus.Items(i);
    if (!item) continue;
    if (skipHidden && !item->Visible()) continue;
    if (visit(item)) return true;
    if (WalkItems(item->SubMenus(), visit, skipHidden)) return true;
  }
  return false;
}

}  // namespace

// Applies one request in two steps: first to the tree of menu nodes, then to the left menu, whose
// items copy the visibility of the node found by their name. Without a root the method stops after
// storing the request, and SetDelayMenuVisible can apply it later.
void Tfrm_MainFrame::SetMenuVisibleInfo(const std::string& text) {
  brantle::WriteLog("===== begin SetVisible info: \r\n[" + text + "]");
  // Stored before the root is checked, so a request that arrives before the menu tree exists is
  // kept. The same line appends again when SetDelayMenuVisible replays a request.
  pendingMenuRefresh.push_back(text);
  const std::vector<menuvis::TEntry> entries = menuvis::ParseRequest(text);
  TAppMenuNode* root = menuPresenter_ ? menuPresenter_->Root() : nullptr;
  if (!root) {
    brantle::WriteLog("vCurAppMenuRoot: is Null: AppPath:[" + (menuPresenter_ ? menuPresenter_->AppPath() : "") + "]");
    return;
  }
  brantle::WriteLog("vCurAppMenuRoot: is not Null:");
  root->SetVisible(true);
  menuvis::ApplyToTree(root, entries, menuvis::FuncTableEnable);
  if (mnbrLeftMenu) {
    // The visitor answers false for each item so that the walk covers the whole menu. An item
    // whose name leads to no node keeps the visibility it has.
    WalkItems(mnbrLeftMenu->Menus(), [root](TTvMenuItem* item) {
      if (const TAppMenuNode* node = menuvis::FindNodeOfItemName(root, item->Name())) item->SetVisible(node->GetVisible());
      return false;
    });
  }
  brantle::WriteLog("===== End SetVisible info ====");
}

// Replays the stored requests through SetMenuVisibleInfo with the left menu hidden meanwhile, then
// empties the store and runs the function named by RefreshMenuFunccode, if there is one.
void Tfrm_MainFrame::SetDelayMenuVisible(const std::string& params) {
  const std::string funcCode = brantle::ReadParamValue(params, "RefreshMenuFunccode");
  // isHidden() asks for the bar's own state, so a bar under a parent that is not shown yet still
  // counts as shown. A bar that was hidden before the replay stays hidden after it.
  const bool barShown = mnbrLeftMenu && !mnbrLeftMenu->isHidden();
  if (barShown) mnbrLeftMenu->hide();
  const std::size_t count = pendingMenuRefresh.size();
  const auto run = [&] {
    brantle::WriteLog("==== Begin SetDelayMenuVisible  MsgCount:[" + std::to_string(count) + "],AppCode:[" +
                      HostState().gsCurSubAppCode + "]");
    // The replay works on a copy because SetMenuVisibleInfo appends to pendingMenuRefresh while it
    // runs. With 2 stored requests the container holds 4 entries after the loop; iterating over it
    // directly would meet its own additions and could use invalid iterators.
    const std::vector<std::string> requests(pendingMenuRefresh.begin(), pendingMenuRefresh.begin() + count);
    for (const std::string& request : requests) SetMenuVisibleInfo(request);
    // Drops the replayed requests as well as the copies the replay has appended.
    pendingMenuRefresh.clear();
    if (!funcCode.empty()) {
      std::string none;
      FuncExecHooks().executeDiffAppsFunc("", funcCode, none, false, false);
    }
    brantle::WriteLog("==== End SetDelayMenuVisible  MsgCount:[" + std::to_string(count) + "]");
  };
  try {
    run();
  } catch (...) {
    // The bar comes back on the failure path too; otherwise an exception from a request or from
    // the function would leave the left menu hidden.
    if (barShown) mnbrLeftMenu->show();
    throw;
  }
  if (barShown) mnbrLeftMenu->show();
}

// Empty parameters mean that no function runs after the replay. A standard exception ends in the
// log, and the repaint below still takes place.
void Tfrm_MainFrame::RefreshLeftMenu() {
  try {
    SetDelayMenuVisible("");
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("Tfrm_MainFrame.RefreshLeftMenu err :") + e.what());
  }
  if (mnbrLeftMenu) mnbrLeftMenu->update();
}

// Hiding also resets the navigation caption to the home text, both in the shared data and on the
// label. A request to show has no effect on the panel while workAreaMode is 2.
void Tfrm_MainFrame::SetLeftMenuVisible(bool visible) {
  if (!visible) {
    pnl_ListBox->hide();
    brantle::GetMainFrameDataVO().setStringParameter("CurNavCaption", "首页");
    lblNavHome->setText(QString::fromUtf8("首页"));
    brantle::WriteLog("============Rest CurNavCaption: 首页!");
  } else if (fields.workAreaMode != 2) {
    pnl_ListBox->show();
  }
  // isVisibleTo(this) tells whether the panel would show once the main window does, so the saved
  // flag is right even while the window itself is hidden.
  fields.savedLeftListVisible = pnl_ListBox->isVisibleTo(this) ? 1 : 0;
}

// The application data must load before the navigation bar and the current menus are built from
// it. A failed load leaves both as they are, and it is logged if it came with an error text.
void Tfrm_MainFrame::ReloadAppMenus() {
  TAppContainer* c = GetAppContainer();
  if (!c) return;
  std::string err;
  if (!c->Load3rdAppInfo(err)) {
    if (!err.empty()) brantle::WriteLog("Tfrm_MainFrame.ReloadAppMenus err :" + err);
    return;
  }
  c->LoadAppNavBarView();
  ApplyMessageBadgeStyle();
  c->RefreshCurAppMenus();
}

// Selects the first visible item whose command is a function with this code; the code is compared
// without regard to ASCII case. Items below a hidden parent are not considered.
void Tfrm_MainFrame::SelectLeftMenuByFuncCode(const std::string& funcCode) {
  if (!mnbrLeftMenu) return;
  WalkItems(
      mnbrLeftMenu->Menus(),
      [&](TTvMenuItem* item) {
        const auto* command = dynamic_cast<const TExecPropModel*>(item->Data());
        if (!command || command->ExecMode != kExecFunction ||
            !win::SameTextAscii(brantle::ReadParamValue(command->Params, "funccode"), funcCode))
          return false;
        // The function runs already: the selection does not run the item's command again.
        TOnSelectedEvent saved = std::move(item->OnSelected);
        // A moved-from handler need not be empty, so it is cleared explicitly before SetSelected.
        // Both the normal path and the catch block put the saved handler back, or the item would
        // stop reacting to later clicks.
        item->OnSelected = nullptr;
        try {
          item->SetSelected(true);
        } catch (...) {
          item->OnSelected = std::move(saved);
          throw;
        }
        item->OnSelected = std::move(saved);
        return true;
      },
      true);
}

// Compares the first column of each item's name with tabName, case included. Hidden items are
// searched too, unlike in SelectLeftMenuByFuncCode, and nullptr means no match, no menu or an
// empty name.
TTvMenuItem* Tfrm_MainFrame::FindLeftMenuItemByName(const std::string& tabName) {
  if (tabName.empty() || !mnbrLeftMenu) return nullptr;
  TTvMenuItem* found = nullptr;
  WalkItems(mnbrLeftMenu->Menus(), [&](TTvMenuItem* item) {
    if (GetCol(item->Name(), 0) != tabName) return false;
    found = item;
    return true;
  });
  return found;
}

// Gives the left menu the height that the panels shown below it leave free. A body of 600 with a
// bottom panel of 40 and a vuskpnlERWM of 100 leaves 460; a negative rest becomes 0.
void Tfrm_MainFrame::vuskpnlMenuBodybkgCanResize() {
  if (!vuskpnlMenuBodybkg || !mnbrLeftMenu) return;
  int h = vuskpnlMenuBodybkg->height();
  if (pnlMenuBottom && pnlMenuBottom->isVisibleTo(this)) h -= pnlMenuBottom->height();
  if (vuskpnlERWM && vuskpnlERWM->isVisibleTo(this)) h -= vuskpnlERWM->height();
  h = std::max(0, h);
  // The minimum goes first so that an earlier, larger one cannot keep the bar taller than the new
  // maximum. The menu container gets the same two limits.
  mnbrLeftMenu->setMinimumHeight(0);
  mnbrLeftMenu->setMaximumHeight(h);
  TMenuContainer& container = mnbrLeftMenu->Menus().MenuContainer();
  container.Constraints().SetMinHeight(0);
  container.Constraints().SetMaxHeight(h);
}

void Tfrm_MainFrame::ShowSystemMenu(TObject* sender) {
  TMainAppViewMenuLayout& layout = GetMainAppViewMenuLayout();
  // The popup is built while the layout has no root; later calls reuse it. If baseAppMenuRoot()
  // gives null, the next call builds again with the same pm_system.
  if (!layout.Root()) {
    if (!pm_system) {
      pm_system = new QMenu(this);
      pm_system->setObjectName("pm_system");
    }
    layout.SetPopup(pm_system);
    std::string allowed;
    if (const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo())
      allowed = brantle::GetSubAppSysConfigParam(micro->SubAppCode.str(), "SysMenu", "CanLoadMenuIds", "");
    layout.SetAllowedIds(allowed);
    layout.SetClickHandler([](QObject* item) { MainFrameHooks().containerMenuClick(item); });
    layout.SetRoot(MainFrameHooks().baseAppMenuRoot());
    layout.Rebuild();
  }
  QMenu* menu = layout.Popup();
  if (!menu || !sender) return;
  if (auto* item = dynamic_cast<TTvMenuItem*>(sender)) {
    TTvMenus* root = item->Collection() ? item->Collection()->Root() : nullptr;
    auto* bar = root ? dynamic_cast<TMenuBar*>(root->Host()) : nullptr;
    if (!bar) return;
    const TRect& r = item->BodyRect();
    // The two offsets of 10 cancel out. For an item from 100 to 180 with its bottom at 60, the
    // point is (140, 50) and the menu opens at (120, 60) in the bar's coordinates: at the lower
    // edge, 20 left of the centre.
    const QPoint p = bar->mapToGlobal(QPoint((r.Left + r.Right) / 2, r.Bottom - 10));
    menu->popup(QPoint(p.x() - 20, p.y() + 10));
  } else if (QWidget* button = PngButtonWidgetOf(sender)) {
    QWidget* parent = button->parentWidget();
    // x() and y() are relative to the parent, so the parent has to map them. A button without a
    // parent maps its own lower left corner instead.
    const QPoint local(button->x(), button->y() + button->height());
    menu->popup(parent ? parent->mapToGlobal(local) : button->mapToGlobal(QPoint(0, button->height())));
  }
}
