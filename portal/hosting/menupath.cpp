// Channel views and menu paths: switching to a channel's view, clicking through a
// "|"-separated menu path as a user would, and the helpers on channel and menu items.
#include <charconv>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "hosting/menucommand.h"
#include "hosting/subappview.h"
#include "listmenu/ListMenuItems.h"
#include "mainwindow/appbanner.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "startup/commonfuncs2.h"
#include "startup/paramstr.h"
#include "viewmodel/execprop.h"
#include "menu/menumodel.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

// Switches the shell to a channel's view and replays a "|"-separated menu path by clicking the
// real menu items, one level after another. Both entry points, SwitchChannelView and
// RunDiffAppFuncByMenuPath, read their options out of one params string with ReadParamValue and
// answer 0 for success or -1 otherwise, turning exceptions into log lines. ClickPathItem lends a
// command two extra parameters for the length of one click. The text helpers GetColCount and
// GetCol split both the path and the names of the left menu's items.
constexpr int kPumpsAfterClick = 5;

// Works for both item kinds, channel items and list entries. The result is null for a null item,
// for another type and for an item whose data is no TExecPropModel, so callers have to test it.
TExecPropModel* CommandOf(TObject* item) {
  if (auto* channel = dynamic_cast<TTvMenuItem*>(item)) return dynamic_cast<TExecPropModel*>(channel->Data());
  if (auto* entry = dynamic_cast<TTavrinMenuItem*>(item)) return dynamic_cast<TExecPropModel*>(entry->Data());
  return nullptr;
}

// Clicks an item of a menu path with ExternalParam (the caller's value under the path
// element) and NoCTRLBusy "1" in its command; the command's parameters are put back after.
void ClickPathItem(TTvMenuItem* item, const std::string& element, const std::string& params) {
  // A path whose channel was not found arrives here as null and is passed over.
  if (!item) return;
  TExecPropModel* cmd = dynamic_cast<TExecPropModel*>(item->Data());
  std::string saved;
  if (cmd) {
    // The whole parameter text is kept, because the two SetParamValue calls below rewrite it and
    // the item outlives this click.
    saved = cmd->Params;
    // The path element doubles as the key: for element "A1" the value stored under "A1" in params
    // becomes ExternalParam.
    cmd->Params = SetParamValue(cmd->Params, "ExternalParam", ReadParamValue(params, element));
    cmd->Params = SetParamValue(cmd->Params, "NoCTRLBusy", "1");
  }
  try {
    item->Click();
    item->SetExpanded(true);
  } catch (...) {
    // Put back before rethrowing: the caller swallows the exception, and a later ordinary click
    // would otherwise still carry the borrowed values.
    if (cmd) cmd->Params = saved;
    throw;
  }
  if (cmd) cmd->Params = saved;
}

}  // namespace

int StrToIntDef(std::string_view text, int def) {
  int v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  const auto [p, ec] = std::from_chars(b, e, v);
  // from_chars stops at the first character it can't use, so p == e demands that the text is used
  // up: "-5" gives -5, while "12a", " 12" and "+12" give def. A number too large for int sets ec
  // and gives def as well.
  return (!text.empty() && ec == std::errc() && p == e) ? v : def;
}

int GetColCount(std::string_view text, std::string_view separator) {
  if (text.empty()) return 0;
  // An empty separator would be found at the same position again and again, so the loop below
  // would not end; the whole text counts as one field instead.
  if (separator.empty()) return 1;
  int n = 1;
  // Continues behind each separator found, so empty fields count: "a||b" has separators at 1 and 2
  // and gives 3.
  for (std::size_t p = text.find(separator); p != std::string_view::npos; p = text.find(separator, p + separator.size()))
    ++n;
  return n;
}

std::string GetCol(std::string_view text, int index, std::string_view separator) {
  if (index < 0 || index >= GetColCount(text, separator)) return {};
  if (separator.empty()) return std::string(text);
  std::size_t start = 0;
  // The range check above guarantees that each find succeeds. For "a|bc|d" and index 1, start
  // becomes 1 + 1 = 2, end is 4, and the field is "bc".
  for (int i = 0; i < index; ++i) start = text.find(separator, start) + separator.size();
  const std::size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// The command's own "MenuBarTitle" wins; without one the channel's title or the entry's caption is
// used, and an item of neither kind gives "".
std::string TAppContainer::GetMenuBarTitle(TObject* item) const {
  std::string title;
  if (const TExecPropModel* cmd = CommandOf(item)) title = ReadParamValue(cmd->Params, "MenuBarTitle");
  if (!title.empty()) return title;
  if (auto* channel = dynamic_cast<TTvMenuItem*>(item)) return channel->Title();
  if (auto* entry = dynamic_cast<TTavrinMenuItem*>(item)) return entry->Caption();
  return {};
}

TPicture* TAppContainer::GetMenuItemIcon(TObject* item) const {
  if (auto* channel = dynamic_cast<TTvMenuItem*>(item)) return &channel->Styles().NormalStyle().Icon().IconImage();
  if (auto* entry = dynamic_cast<TTavrinMenuItem*>(item)) return &entry->Styles().NormalStyle().IconOptions().Picture();
  return nullptr;
}

// Looks at the direct children alone. An item without children, a null item and an item of another
// type all give true.
bool TAppContainer::HasNoVisibleSubItems(TObject* item) const {
  if (auto* channel = dynamic_cast<TTvMenuItem*>(item)) {
    const TTvMenus& subs = channel->SubMenus();
    for (int i = 0; i < subs.Count(); ++i)
      if (subs.Items(i)->Visible()) return false;
  } else if (auto* entry = dynamic_cast<TTavrinMenuItem*>(item)) {
    const TTavrinMenus& subs = entry->SubMenus();
    for (int i = 0; i < subs.Count(); ++i)
      if (subs.Items(i)->Visible()) return false;
  }
  return true;
}

// Copies depth first and appends to whatever children the target already has. The target must not
// be the source itself, whose child count would then grow with each step of the loop.
void TAppContainer::CopyMenuNodes(const TAppMenuNode* source, TAppMenuNode* target) const {
  if (!source || !target) return;
  for (int i = 0; i < source->GetChildCount(); ++i) {
    const TAppMenuNode* from = source->GetChild(i);
    TAppMenuNode* to = target->AddChild();
    to->Assign(*from);
    // Set after Assign, so that the level follows the place in the target tree whatever level the
    // source node had.
    to->SetLevel(target->GetLevel() + 1);
    CopyMenuNodes(from, to);
  }
}

// One of three routes does the switch: "childViewID" leads to SwitchChildView, otherwise
// "switchmode" "1" leads to SwitchSubApp and any other value to ExecuteDiffAppsFunc. Title, logo
// and tab caption are touched after a successful switch. On an exception params is overwritten
// with the error text, so the caller finds the reason there.
int TAppContainer::SwitchChannelView(std::string_view appCode, std::string& params) {
  try {
    IMainFrameServices& mf = MainFrameServices();
    bool switched = false;
    // These four are read before params is handed to other calls, so the later steps work with the
    // values the caller gave.
    const std::string switchMode = ReadParamValue(params, "switchmode");
    const std::string childViewId = ReadParamValue(params, "childViewID");
    const std::string menuCaption = ReadParamValue(params, "MenuCaption");
    const std::string logo = ReadParamValue(params, "TopLogoImg");
    mf.ClearPendingMenuRefresh();
    if (!childViewId.empty()) {
      SwitchChildView(appCode, childViewId, params, switched);
      if (!switched) return -1;
      const std::string viewFunc = ReadParamValue(params, "ViewFunccode");
      // The extra function runs after the child view is in place, and just when its code has a
      // configuration. Its result does not affect the outcome of the switch.
      if (!viewFunc.empty() && brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(viewFunc))) {
        std::string viewParams = ReadParamValue(params, "ViewParams");
        ExecuteDiffAppsFunc("", viewFunc, viewParams, false, false);
      }
    } else if (switchMode != "1") {
      if (win::AsciiUpper(ReadParamValue(params, "isshowview")) != "1")
        switched = ExecuteDiffAppsFunc(appCode, ReadParamValue(params, "funccode"), params, false, false) == 0;
      else
        switched = ExecuteDiffAppsFunc(appCode, "", params, true, false) == 0;
    } else {
      const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
      // The last argument is false for the micro portal's own code and true for other codes, also
      // when there is no micro portal information.
      SwitchSubApp(appCode, switched, !(micro && win::SameTextAscii(appCode, micro->SubAppCode.str())));
    }
    if (!switched) return -1;

    IAppMenuBarPresenter* presenter = mf.GetAppMenuBarPresenter();
    IAppBannerIntf* banner = mf.Banner();
    std::string title = menuCaption;
    if (presenter && !menuCaption.empty()) {
      presenter->SetTitle(menuCaption);
    } else if (const TExecPropModel* prop =
                   banner ? banner->FindChannelCommand(std::string(appCode), childViewId) : nullptr) {
      // Reached when there is no MenuCaption or no presenter. "MenuBarTitle" goes before
      // "MenuTitle", and the left margin is set on this route alone: "80" gives 80, a missing
      // value or "abc" gives 66.
      title = ReadParamValue(prop->Params, "MenuBarTitle");
      if (title.empty()) title = ReadParamValue(prop->Params, "MenuTitle");
      if (presenter) {
        presenter->SetTitle(title);
        presenter->SetLeftMargin(
            StrToIntDef(ReadParamValue(prop->Params, "MenuBarTitleLeftMargin"), kDefaultTitleLeftMargin));
      }
    }
    if (!logo.empty()) {
      // A relative logo path counts from the application's folder; a file that does not exist
      // leaves the present image alone.
      const std::string file = win::NativePath(logo, brantle::GetSubAppPath(appCode));
      if (presenter && win::FileExists(file)) presenter->LoadImageFile(file);
    }
    // The tab's key is the application code, extended by the child view: "app" with child view "3"
    // becomes "app-3".
    std::string key(appCode);
    if (!childViewId.empty()) {
      key += "-" + childViewId;
      if (banner) banner->SelectChannelItem(std::string(appCode), childViewId);
    }
    mf.SetFormTabCaption(key, presenter ? presenter->Title() : title);
    return 0;
  } catch (...) {
    params = FormatText("SwitchChannelView  Err: %s", {ExceptionText(std::current_exception())});
    brantle::WriteLog(params);
    return -1;
  }
}

// Runs in two phases that fail separately: the clicks along the path, then the tree function and
// the agent message. The second phase runs even if the first broke off or threw. The result is 0
// when each element after the channel was found or when the tree function ran; a missing channel
// by itself is merely logged.
int TAppContainer::RunDiffAppFuncByMenuPath(std::string_view path, std::string& params) {
  if (path.empty()) return -1;
  int result = -1;
  std::exception_ptr failure;
  try {
    const int count = GetColCount(path, "|");
    const std::string first = GetCol(path, 0, "|");
    TTvMenuItem* channel = nullptr;
    if (IAppBannerIntf* banner = MainFrameServices().Banner()) {
      if (TMenuBar* bar = banner->GetNavigatorChannelBar()) {
        const TTvMenus& menus = bar->Menus();
        // There is no break, so among channels with equal names the last one is taken.
        for (int i = 0; i < menus.Count(); ++i)
          if (win::SameTextAscii(menus.Items(i)->Name(), first)) channel = menus.Items(i);
      }
    }
    if (!channel)
      brantle::WriteDebugLog(FormatText("未找到ChannelID [%s] 对应的频道按钮,该按钮的点击事件将忽略！", {first}));
    ClickPathItem(channel, first, params);

    TTvMenuItem* parent = nullptr;
    bool all = true;
    for (int i = 1; i < count; ++i) {
      const std::string element = GetCol(path, i, "|");
      // The first element after the channel is looked up in the left menu, each later one among
      // the sub-items of the item clicked before.
      const TTvMenus* menus = parent ? &parent->SubMenus() : nullptr;
      if (!menus)
        if (TMenuBar* left = MainFrameServices().LeftMenu()) menus = &left->Menus();
      TTvMenuItem* found = nullptr;
      // The second field of the item's name is compared: "x|y" answers to element "y".
      for (int k = 0; menus && k < menus->Count() && !found; ++k)
        if (win::SameTextAscii(GetCol(menus->Items(k)->Name(), 1, "|"), element)) found = menus->Items(k);
      if (!found) {
        brantle::WriteDebugLog("RunDiffAppFuncByMenuPath tmpPathId:" + element + " 未找到..");
        all = false;
        break;
      }
      ClickPathItem(found, element, params);
      // Lets work queued by the click run before the next level is looked up.
      PumpMessages(kPumpsAfterClick);
      parent = found;
    }
    if (all) result = 0;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    const std::string treeFunc = ReadParamValue(params, "treefunccode");
    if (!treeFunc.empty()) {
      ExecuteDiffAppsFunc("", treeFunc, params, false, false);
      // Running the function without an exception is enough for 0, even when the path was not
      // found to its end.
      result = 0;
      if (MenuPathSettleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(MenuPathSettleMs));
    }
    brantle::WriteDebugLog("sTreeFuncCode:" + treeFunc + ";RetunMsg:" + params);
    // Just a literal "0" stops the message; a missing CanContinue lets it through, provided
    // DorritId has a value.
    if (ReadParamValue(params, "CanContinue") != "0" && !ReadParamValue(params, "DorritId").empty()) {
      // The window reads the text from a buffer of 512,000 bytes.
      const std::string_view text = std::string_view(params).substr(0, kAgentExecBufferSize - 1);
      // The text is cut to 511,999 bytes, which leaves one byte of the buffer for the terminating
      // zero.
      brantle::DLLSendMsgStrEx(CONST_WM_USER_AGENT_EXEC, text, win::INFINITE, nullptr);
    }
  } catch (...) {
    // The earlier failure is kept, as it is the one that gets logged.
    if (!failure) failure = std::current_exception();
  }
  if (failure) brantle::WriteDebugLog(FormatText("RunDiffAppFuncByMenuPath 出现异常:%s", {ExceptionText(failure)}));
  return result;
}

}  // namespace corvell
