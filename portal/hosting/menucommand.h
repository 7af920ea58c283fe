#pragma once
// Helpers of the menu command dispatch and the menu paths: "|"-separated fields, the
// modal-time monitor, the default web browser and the main window's agent message.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "startup/asyncexec.h"
#include "win/window.h"

class QAction;
class QMenu;
class QObject;

namespace corvell {

class TAppContainer;

// The decimal integer the whole text spells, else def.
int StrToIntDef(std::string_view text, int def);

// Fields of a text separated by `separator`: an empty text has 0 fields, any other the
// number of separators + 1. GetCol gives field `index` (from 0), "" out of range.
int GetColCount(std::string_view text, std::string_view separator = "|");
std::string GetCol(std::string_view text, int index, std::string_view separator = "|");

// Opens an address in the system's default web browser (the platform's URL handler); a
// replacement opener (tests) is used instead when installed, nullptr restores the default.
void OpenInDefaultBrowser(const std::string& url);
void SetDefaultBrowserOpener(std::function<void(const std::string& url)> opener);

// The system menu's layout: the menu tree of the base application, filtered by the allowed
// ids, then a separator and the fixed actions "切换企业" (AppChangeCompany, editions "100"
// and "50"), "切换用户" (AppLogout, every edition but "50", while the micro portal's
// individuation "ShowSwitchUser" is "1") and "退出" (AppExit), each only while its id is
// allowed. An item's caption is the node's caption, its status tip the node's id and its
// data the node; a node with children becomes a sub-menu, the others (and the fixed items)
// get the click handler. One object per process, created on first use.
class TAppMenuNode;

class TMainAppViewMenuLayout {
 public:
  using TClickHandler = std::function<void(QObject* sender)>;
  TMainAppViewMenuLayout();  // no root
  ~TMainAppViewMenuLayout();
  TMainAppViewMenuLayout(const TMainAppViewMenuLayout&) = delete;
  TMainAppViewMenuLayout& operator=(const TMainAppViewMenuLayout&) = delete;

  TAppMenuNode* Root() const { return root_; }
  void SetRoot(TAppMenuNode* root) { root_ = root; }
  QMenu* Popup() const;
  void SetPopup(QMenu* popup);
  void SetClickHandler(TClickHandler handler) { click_ = std::move(handler); }
  const std::string& AllowedIds() const { return allowedIds_; }

  // Removes every item of the popup (errors ignored).
  void Clear();
  // The items of the node's children (stopping at the first missing child) under the parent
  // menu, recursively; a child whose id is not allowed is left out with its subtree.
  void AddNodeItems(const TAppMenuNode* node, QMenu* parent);
  // The separator and the fixed items under the parent menu.
  void AddSystemItems(QMenu* parent);
  // With a root and a popup: Clear, the root's items, the fixed items.
  void Rebuild();
  void SetAllowedIds(const std::string& ids) { allowedIds_ = ids; }
  // True for empty allowed ids, or when "," + id + "," occurs in "," + allowed ids + ","
  // (ASCII case ignored).
  bool IsAllowed(std::string_view id) const { return IsIdAllowed(allowedIds_, id); }
  static bool IsIdAllowed(std::string_view allowedIds, std::string_view id);

 private:
  QAction* AddItem(QMenu* parent, const std::string& caption, const std::string& hint, const TAppMenuNode* node);
  TAppMenuNode* root_ = nullptr;
  struct TPopupRef;
  std::unique_ptr<TPopupRef> popup_;
  TClickHandler click_;
  std::string allowedIds_;
};

// The single layout object (created on first use).
TMainAppViewMenuLayout& GetMainAppViewMenuLayout();
// Frees it (the next use creates a new one without root).
void FreeMainAppViewMenuLayout();

// The main window's agent message: sent with the parameter text after a menu-path run.
inline constexpr int CONST_WM_USER_AGENT_EXEC = 3035;
inline constexpr std::size_t kAgentExecBufferSize = 512000;
// The menu-bar title's left offset when a command gives none (or no number).
inline constexpr int kDefaultTitleLeftMargin = 66;
// Message 1330's answer while the current work form is busy.
inline constexpr int kWorkFormBusyAnswer = 999;

}  // namespace corvell
