// The Qt side of the menu commands: the portal's own drop-down items (QAction, whose
// status tip is the command) and the system's default web browser.
#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QUrl>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "brantle/log.h"
#include "brantle/records.h"
#include "brantle/frame.h"
#include "hosting/appcontainer.h"
#include "hosting/menucommand.h"
#include "hosting/subappview.h"
#include "menu/menumodel.h"
#include "win/text.h"

namespace corvell {
namespace {

// Builds the portal's system drop-down from a tree of menu nodes, turns a clicked action into a
// menu command and opens addresses in the web browser. An item's id travels as the action's status
// tip: AddItem writes it and MainMenuItemClick reads it back as the command. Root and popup have
// to be set before Rebuild, which does nothing without them, and the click handler too, because
// AddItem copies it into each action. The replacement opener and the single layout object live in
// function-local statics, created on first use.
std::function<void(const std::string&)>& BrowserOpener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

}  // namespace

void SetDefaultBrowserOpener(std::function<void(const std::string& url)> opener) {
  BrowserOpener() = std::move(opener);
}

void OpenInDefaultBrowser(const std::string& url) {
  if (BrowserOpener()) {
    BrowserOpener()(url);
    return;
  }
  // fromUserInput also accepts text without a scheme, as a person would type it. A failure is
  // logged and not reported to the caller.
  if (!QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(url))))
    brantle::WriteLog("默认浏览器打开失败: " + url);
}

// Nothing may escape a noexcept function, or the process would terminate; hence the second try
// around the logging, which can itself throw.
void TAppContainer::MainMenuItemClick(QObject* sender) noexcept {
  auto* action = qobject_cast<QAction*>(sender);
  if (!action) return;
  // Copied out first, so that the log line does not need the action, which the command may have
  // removed by rebuilding the menu.
  const std::string hint = action->statusTip().toStdString();
  try {
    MainMenuCommand(hint);
  } catch (...) {
    try {
      brantle::WriteLog("执行功能点[" + hint + "],出错[err:" + ExceptionText(std::current_exception()) + "]");
    } catch (...) {
    }
  }
}

struct TMainAppViewMenuLayout::TPopupRef {
  // QPointer turns null when the menu is destroyed, so Popup() gives nullptr instead of a dangling
  // pointer. The layout does not own the menu.
  QPointer<QMenu> menu;
};

TMainAppViewMenuLayout::TMainAppViewMenuLayout() = default;
// Defined here, where TPopupRef is complete, as unique_ptr needs that to delete it.
TMainAppViewMenuLayout::~TMainAppViewMenuLayout() = default;

QMenu* TMainAppViewMenuLayout::Popup() const { return popup_ ? popup_->menu.data() : nullptr; }

void TMainAppViewMenuLayout::SetPopup(QMenu* popup) {
  if (!popup_) popup_ = std::make_unique<TPopupRef>();
  popup_->menu = popup;
}

bool TMainAppViewMenuLayout::IsIdAllowed(std::string_view allowedIds, std::string_view id) {
  if (allowedIds.empty()) return true;
  // Commas around both texts make whole ids match: the list "AppExit2" does not allow "AppExit".
  // Blanks are not trimmed, so "a, b" does not allow "b".
  const std::string list = win::AsciiUpper("," + std::string(allowedIds) + ",");
  return list.find(win::AsciiUpper("," + std::string(id) + ",")) != std::string::npos;
}

void TMainAppViewMenuLayout::Clear() {
  try {
    if (QMenu* menu = Popup()) menu->clear();
  } catch (...) {
  }
}

QAction* TMainAppViewMenuLayout::AddItem(QMenu* parent, const std::string& caption, const std::string& hint,
                                         const TAppMenuNode* node) {
  QAction* action = parent->addAction(QString::fromStdString(caption));
  action->setStatusTip(QString::fromStdString(hint));
  // The node is stored as a bare pointer, so the tree must outlive the items or the menu must be
  // rebuilt.
  action->setData(QVariant::fromValue(static_cast<void*>(const_cast<TAppMenuNode*>(node))));
  if (click_) {
    // Each item keeps its own copy; a handler set later reaches the items built after it. With the
    // action as context object, the connection ends when the action is deleted.
    TClickHandler click = click_;
    QObject::connect(action, &QAction::triggered, action, [click, action] { click(action); });
  }
  return action;
}

void TMainAppViewMenuLayout::AddNodeItems(const TAppMenuNode* node, QMenu* parent) {
  if (!node || !parent) return;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    const TAppMenuNode* child = node->GetChild(i);
    if (!child) break;
    if (!IsAllowed(child->GetId())) continue;
    if (child->GetChildCount() == 0) {
      AddItem(parent, child->GetCaption(), child->GetId(), child);
      continue;
    }
    // Added before its children are checked, so a sub-menu whose children are all refused still
    // appears, empty.
    QMenu* sub = parent->addMenu(QString::fromStdString(child->GetCaption()));
    sub->menuAction()->setStatusTip(QString::fromStdString(child->GetId()));
    sub->menuAction()->setData(QVariant::fromValue(static_cast<void*>(const_cast<TAppMenuNode*>(child))));
    AddNodeItems(child, sub);
  }
}

void TMainAppViewMenuLayout::AddSystemItems(QMenu* parent) {
  if (!parent) return;
  QAction* separator = parent->addSeparator();
  // A null node pointer, the same kind of data as the other items carry.
  separator->setData(QVariant::fromValue(static_cast<void*>(nullptr)));
  const std::string edition = brantle::FrameTables().gsAppVerTypeCode;
  // Stays "1" without a micro portal, so switching users is then offered.
  std::string showSwitchUser = "1";
  if (const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo())
    showSwitchUser = brantle::GetSubAppIndividuationParam(micro->SubAppCode.str(), "ShowSwitchUser", "1");
  if ((edition == "100" || edition == "50") && IsAllowed("AppChangeCompany"))
    AddItem(parent, "切换企业", "AppChangeCompany", nullptr);
  if (edition != "50" && IsAllowed("AppLogout") && showSwitchUser == "1")
    AddItem(parent, "切换用户", "AppLogout", nullptr);
  if (IsAllowed("AppExit")) AddItem(parent, "退出", "AppExit", nullptr);
}

void TMainAppViewMenuLayout::Rebuild() {
  QMenu* menu = Popup();
  if (!root_ || !menu) return;
  Clear();
  AddNodeItems(root_, menu);
  AddSystemItems(menu);
}

namespace {
std::unique_ptr<TMainAppViewMenuLayout>& LayoutObject() {
  static std::unique_ptr<TMainAppViewMenuLayout> layout;
  return layout;
}
}  // namespace

TMainAppViewMenuLayout& GetMainAppViewMenuLayout() {
  // The reference holds until FreeMainAppViewMenuLayout; callers should fetch it anew rather than
  // keep it.
  if (!LayoutObject()) LayoutObject() = std::make_unique<TMainAppViewMenuLayout>();
  return *LayoutObject();
}

void FreeMainAppViewMenuLayout() { LayoutObject().reset(); }

}  // namespace corvell
