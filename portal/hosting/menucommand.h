#pragma once
// Helpers of the menu command dispatch and the menu paths: "|"-separated fields, the
// modal-time monitor, the default web browser and the main window's agent message.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "startup/asyncexec.h"
#include "win/window.h"

class QMenu;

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

// The portal's own drop-down items "切换企业", "切换用户" and "退出" (status tips
// "AppChangeCompany", "AppLogout", "AppExit"), whose clicks go to the container's
// MainMenuItemClick.
class TMainAppViewMenuLayout {
 public:
  static void Apply(QMenu* menu, TAppContainer* container);
};

// The main window's agent message: sent with the parameter text after a menu-path run.
inline constexpr int CONST_WM_USER_AGENT_EXEC = 3035;
inline constexpr std::size_t kAgentExecBufferSize = 512000;
// The menu-bar title's left offset when a command gives none (or no number).
inline constexpr int kDefaultTitleLeftMargin = 66;
// Message 1330's answer while the current work form is busy.
inline constexpr int kWorkFormBusyAnswer = 999;

}  // namespace corvell
