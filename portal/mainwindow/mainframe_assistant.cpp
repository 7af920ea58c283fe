// The main window's side of the assistant: its context parameters and the post-show steps
// that load and style it.
#include <fstream>
#include <sstream>
#include <string>

#include "banner/baseappbanner.h"
#include "mainwindow/appbanner.h"
#include "brantle/config.h"
#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/mainframeglobals.h"
#include "brantle/messages.h"
#include "brantle/paramstr.h"
#include "hosting/appcontainer.h"
#include "hosting/funcconfig.h"
#include "mainwindow/channelrules.h"
#include "mainwindow/guide/funnavigation.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "menubar/MenuBar.h"
#include "nlohmann/json.hpp"
#include "viewmodel/execprop.h"
#include "startup/initactions.h"
#include "win/files.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "mainwindow/assistant/mainframeassistant.h"
#include "mainwindow/assistant/pipkinhelper.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

// Passed to containerExecuteFuncCode in PostShowLoadAssistant; the PmzsVisible value in what comes
// back picks the helper's style.
constexpr const char* kPipkinVisibleFunc = "01004-02-11";

}  // namespace

// The company's own code is preferred and the static areaCode is the fallback. The fallback also
// applies when no QYSBH is set, since the company's area code is then not read at all.
std::string AddAreaCodeParam(const std::string& params) {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  std::string area;
  if (!h.companyValue("QYSBH").empty()) {
    area = h.companyValue("GDS_SWGGDM");
    // The first character is dropped, so "14403" becomes "4403". A code of one character becomes
    // empty here and so falls through to the static parameter.
    if (!area.empty()) area.erase(0, 1);
  }
  if (area.empty()) area = h.staticParam("areaCode");
  return brantle::SetFuncParamsValue(params, "areaCode", area);
}

// Builds the parameter string one key at a time, each call taking the string so far and returning
// the extended one. The finished string, company number included, is written to the log.
std::string DorritContextParams() {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  std::string p;
  p = brantle::SetFuncParamsValue(p, "Nsrsbh", h.companyValue("QYSBH"));
  p = brantle::SetFuncParamsValue(p, "Path", win::InstallDir());
  std::string app, func;
  // An active tab supplies both codes together. The veyra values are used only when there is no
  // tab, so the application and function codes come from the same source.
  if (const auto tab = h.activeTab()) {
    app = tab->appCode;
    func = tab->funcCode;
  } else {
    app = veyra::GetCurSubAppCode();
    func = veyra::GetCurFuncCode();
  }
  p = brantle::SetFuncParamsValue(p, "CurAppCode", app);
  p = brantle::SetFuncParamsValue(p, "CurFuncCode", func);
  p = brantle::SetFuncParamsValue(p, "Navigation", brantle::GetMainFrameDataVO().getStringParameter("CurNavCaption"));
  // The runmode key is added only in this mode; otherwise it is left out rather than sent with
  // another value.
  if (h.runAtQelvar()) p = brantle::SetFuncParamsValue(p, "runmode", "qelvar");
  p = AddAreaCodeParam(p);
  brantle::WriteLog("Call doGetDorritParams Params:[" + p + "]");
  return p;
}

void PostShowLoadAssistant(const std::string& frameCode) {
  // 4.
  brantle::WriteDebugLog("begin PipkinHelper.LoadAgent.");
  // Must be read before GetPipkinHelper, which creates the helper on first use. Asked afterwards,
  // it would be true on the first pass too, and the monitor would be started a second time below.
  const bool existed = PipkinHelperExists();
  TPipkinHelper& helper = GetPipkinHelper();
  helper.LoadAgent();
  brantle::WriteDebugLog("end PipkinHelper.LoadAgent.");
  // 5.
  if (frameCode == "A01" && !win::SameTextAscii(GetAgentStyleCode(), "sg")) {
    brantle::WriteDebugLog("begin PipkinHelper.ChangePipkinStyle.");
    TPipkinHelperHooks& h = PipkinHelperHooks();
    std::string out;
    h.containerExecuteFuncCode(h.baseAppCode(), kPipkinVisibleFunc, out);
    // PmzsVisible of "1" gives style "2"; any other answer, an empty one included, gives style
    // "1".
    const std::string style = brantle::GetFuncParamsValue(out, "PmzsVisible") == "1" ? "2" : "1";
    helper.ChangePipkinStyle("", brantle::SetFuncParamsValue("", "Style", style));
    brantle::WriteDebugLog("end PipkinHelper.ChangePipkinStyle.");
  }
  // 6. The helper's creation started the monitor; a later pass starts it again with the
  // parameters of the operator and company now in force.
  if (existed && IsHelpAgentEnabled()) {
    // The parameters are fetched anew on each later pass, so a change of operator or company
    // reaches the running helper.
    std::string params = PipkinHelperHooks().monitorParams();
    helper.InitMonitor(PipkinHelperHooks().frmViewHandle(), params, PipkinHelperEvents().xmlReady);
  }
}

namespace {

constexpr const char* kDorritTemplate = "Guide\\DorritGuide_Template.xml";
constexpr const char* kDorritGuide = "Guide\\DorritGuide.xml";
constexpr const char* kQelvarGuide = "Guide\\QelvarMainGuid.xml";

std::string MicroPortalFolder() { return brantle::GetSubAppPath(MicroPortalAppCode()); }

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string and no error, so a caller cannot tell it from an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(win::NativePath(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns the first item whose name matches, looking only at the bar's top level. A missing bar
// and an unknown name both give null.
TTvMenuItem* FindBarItem(TMenuBar* bar, const std::string& name) {
  if (!bar) return nullptr;
  TTvMenus& menus = bar->Menus();
  for (int i = 0; i < menus.Count(); ++i)
    if (TTvMenuItem* item = menus.Items(i); item && win::SameTextAscii(item->Name(), name)) return item;
  return nullptr;
}

// The channel-bar item of that name, else the tool-bar item.
TTvMenuItem* FindChannelOrToolItem(const std::string& name) {
  // The frame and its banner may both be absent, and either case ends as "not found" instead of a
  // crash.
  Tfrm_MainFrame* f = MainFrame();
  IAppBannerIntf* banner = f ? f->GetAppBanner() : nullptr;
  if (!banner) return nullptr;
  if (TTvMenuItem* item = FindBarItem(banner->GetNavigatorChannelBar(), name)) return item;
  return FindBarItem(banner->GetNavigatorToolBar(), name);
}

// A null item, or one whose data is not a TExecPropModel, gives an empty string, so callers can
// parse the result without checks of their own.
std::string ItemExecParams(const TTvMenuItem* item) {
  const auto* command = item ? dynamic_cast<const TExecPropModel*>(item->Data()) : nullptr;
  return command ? command->Params : std::string();
}

}  // namespace

// Creates the guide on first use and keeps it in the frame's slots 0 and 1. ShowCustomGuide and
// ShowQelvarGuide share this one object, so while either guide is active the other does not start.
TFunNavigation& MainGuide(Tfrm_MainFrame& frame) {
  void** slot = frame.fields.navGuide;
  if (!slot[1]) {
    auto* guide = new TFunNavigation(&frame);
    guide->SetTarget(&frame);
    // Slot 1 holds the object and slot 0 its interface pointer. The two addresses may differ, and
    // a void pointer must be cast back to the very type it was stored from, so read slot 1 as
    // TFunNavigation and slot 0 as IFunctionNavInterface.
    slot[1] = guide;
    slot[0] = static_cast<IFunctionNavInterface*>(guide);
  }
  return *static_cast<TFunNavigation*>(slot[1]);
}

// Works like MainGuide but uses slots 2 and 3, so this guide has its own active state and can run
// beside the main one.
TFunNavigationEx& DorritGuide(Tfrm_MainFrame& frame) {
  void** slot = frame.fields.navGuide;
  if (!slot[3]) {
    auto* guide = new TFunNavigationEx(&frame);
    // The filter reads CurrentDorritNotice at each call instead of capturing its value. A guide
    // created once therefore follows later notices, matching show parameters by their DorritCode.
    guide->SetAgentFilter([](const std::string& showParams) {
      return brantle::GetFuncParamsValue(showParams, "DorritCode") ==
             brantle::GetFuncParamsValue(CurrentDorritNotice(), "DorritCode");
    });
    guide->SetTarget(&frame);
    slot[3] = guide;
    slot[2] = static_cast<IFunctionNavInterface*>(guide);
  }
  return *static_cast<TFunNavigationEx*>(slot[3]);
}

// Returns a reference to one string that lives as long as the process. OnDorritNotify writes it
// and the filter set in DorritGuide reads it.
std::string& CurrentDorritNotice() {
  static std::string notice;
  return notice;
}

// Opens the guide configured for the current function code, if its file exists in the micro
// portal's folder. Errors derived from std::exception are logged and go no further, so a bad guide
// does not disturb the caller.
void ShowCustomGuide(Tfrm_MainFrame& frame) {
  brantle::WriteLog("begin Tfrm_MainFrame.ShowCustomGuide ");
  try {
    const std::string code = HostState().gsCurFuncCode;
    // Without a function code there is no key to look up, so the file name stays empty and nothing
    // is shown.
    const std::string file = code.empty() ? std::string() : MicroPortalSysConfigParam("CustomGuideFile", code, "");
    const std::string folder = MicroPortalFolder();
    if (!file.empty() && win::FileExists(win::NativePath(file, folder))) {
      TFunNavigation& guide = MainGuide(frame);
      // A running guide is left alone. Otherwise the order is target, load, start, the same in all
      // three Show functions.
      if (!guide.IsActive()) {
        guide.SetTarget(&frame);
        guide.LoadGuide(folder, file);
        guide.StartOn(&frame);
      }
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("Tfrm_MainFrame.ShowCustomGuide err :") + e.what());
  }
  brantle::WriteLog("end Tfrm_MainFrame.ShowCustomGuide");
}

void OnDorritNotify(Tfrm_MainFrame& frame, const std::string& text) {
  if (IsHelpAgentEnabled()) {
    std::string notice = CurrentDorritNotice();
    (void)text;  // the helper takes its own first-help parameters
    // The helper works on a copy, which is stored back before the message below is posted. The
    // guide's filter thus sees the new notice by the time the guide opens.
    TakeFirstHelpParams(notice);
    CurrentDorritNotice() = notice;
  }
  // Posting returns at once, so the guide is not opened inside this call. The message goes out
  // even when the help agent is disabled; the notice then keeps its earlier value.
  win::PostMessage(frame.Handle(), CONST_WM_USER_SHOW_DORRIT_GUIDE, 0, 0);
}

// Generates the guide file from the template and the helper's registered list, then loads and
// starts it. An active guide returns early, before the list is consumed or the file rewritten.
void ShowDorritGuide(Tfrm_MainFrame& frame) {
  TFunNavigationEx& guide = DorritGuide(frame);
  if (guide.IsActive()) return;
  guide.SetTarget(&frame);
  TPipkinHelper& helper = GetPipkinHelper();
  std::string steps;
  if (!helper.RegListJson().empty()) {
    steps = BuildDorritGuideSteps(helper.RegListJson(), helper.AgentParams());
    // The list is used once. A later call without a new list fills the template with empty steps.
    helper.SetRegListJson("");
  }
  const std::string tmpl = ReadWholeFile(kDorritTemplate);
  // The guide is loaded from this file, so a failed write ends here instead of starting whatever
  // an earlier run left on disk.
  if (!win::WriteFileAtomic(win::NativePath(kDorritGuide), FillGuideTemplate(tmpl, steps), true)) {
    brantle::WriteLog("Tfrm_MainFrame.ShowDorritGuide: the guide file cannot be written");
    return;
  }
  guide.LoadGuide(win::InstallDir(), kDorritGuide);
  guide.StartOn(&frame);
}

void ShowQelvarGuide(Tfrm_MainFrame& frame) {
  // When the micro portal has this key, its value alone decides; the other source is asked only
  // when the key is missing.
  const std::string panel = MicroPortalHasSysConfigKey("SysConfig", "ShowQelvarPanel")
                                ? MicroPortalSysConfigParam("SysConfig", "ShowQelvarPanel", "1")
                                : brantle::GetSysConfigParam("SysCofig", "ShowQelvarPanel", "1");
  const std::string marker = brantle::GetZevoStaticParam("QelvarDeviceType", "QELVARDEVICE");
  const std::string device = brantle::GetZevoStaticParam("EXECDEVICETYPE", "");
  // All three conditions must hold: the panel is switched on, the device type equals the marker,
  // and the frame is A01. The check comes before MainGuide, so no guide object is created for
  // other set-ups.
  if (panel != "1" || !win::SameTextAscii(device, marker) || MainFrameHooks().frameCode() != "A01") return;
  TFunNavigation& guide = MainGuide(frame);
  if (guide.IsActive()) return;
  guide.SetTarget(&frame);
  guide.LoadGuide(win::InstallDir(), kQelvarGuide);
  guide.StartOn(&frame);
}

void DoSyncShowDorritTimeOut(const std::string& text) {
  brantle::WriteLog("begin doSyncShowDorritTimeOut..");
  win::LRESULT result = 0;
  // The result is received but not used, so callers cannot tell from this function whether the
  // window answered.
  brantle::DLLSendMsgStrEx(CONST_WM_USER_DORRIT_SHOW_NOTIFY, text, 3000, &result);
  brantle::WriteLog("End doSyncShowDorritTimeOut...");
}

void AgentClickCallBack(const std::string& param, const std::string& otherParams) {
  brantle::WriteLog("AgentClickCallBack Param: " + param + "|aOtherParams:" + otherParams);
  nlohmann::json item;
  try {
    item = nlohmann::json::parse(param);
  } catch (...) {
    // Text that is not valid JSON is dropped here; the log line above is its only trace. Valid
    // JSON that is not an object is dropped just below.
    return;
  }
  if (!item.is_object()) return;
  // A missing field and a field that is not a string both read as empty. So {"ActionType":"4"}
  // stops at the next check, while {"ActionType":4} reads as "" and is gathered.
  const auto text = [&](const char* name) {
    const auto it = item.find(name);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (text("ActionType") == "4") return;
  brantle::WriteLog("begin GatherZevoPortalDorrit ..");
  PipkinHelperHooks().gatherDorrit(text("Code"), text("Caption"), GetAgentStyleCode(),
                                   brantle::GetFuncParamsValue(otherParams, "RDCJ_KZXX"));
  brantle::WriteLog("End GatherZevoPortalDorrit ..");
}

// Returns 1 once the help text has been handed on, and 0 when the agent is disabled, the file is
// missing or it cannot be read.
int ShowOnlineHelpsOf(const std::string& appCode, const std::string& params) {
  if (!IsHelpAgentEnabled()) return 0;
  // The folder is joined without a separator, so GetSubAppPath has to return a path that ends in
  // one.
  const std::string file = brantle::GetSubAppPath(appCode) + "Help/eVarnisOLHelps.app";
  if (!win::FileExists(file)) return 0;
  std::string text, msg;
  int readerCode = 0;
  if (ReadEncryptConfig(file, text, msg, &readerCode) != 1) {
    // Reader code -1 goes to the debug log without the reader's message; other failures go to the
    // normal log with it.
    if (readerCode == -1) {
      brantle::WriteDebugLog(brantle::GetMsg(101041, brantle::JoinMsgFields({"70017021", appCode})));
    } else {
      brantle::WriteLog(brantle::GetMsg(101040, brantle::JoinMsgFields({"70017021", appCode, msg})));
    }
    return 0;
  }
  ShowAgentOnlineHelps(text, params, 0);
  return 1;
}

// True means the close request was made, not that any help was open. False means the agent is
// disabled and nothing was done.
bool CloseOnlineHelpsNow() {
  if (!IsHelpAgentEnabled()) return false;
  GetPipkinHelper().CloseAgent();
  return true;
}

bool SetChannelMenuMsgNumOf(const std::string& menuId, int count) {
  brantle::WriteLog("begin SetChannelMenuMsgNum.");
  bool found = false;
  try {
    TTvMenuItem* item = FindChannelOrToolItem(menuId);
    if (!item) {
      brantle::WriteLog("未找到Id:[" + menuId + "] 对应的频道菜单按钮! 样式设置将取消.");
    } else {
      // Set before the styling starts, so an exception below still returns true: the result says
      // the item exists, not that its badge was fully styled.
      found = true;
      std::string picture = win::NativePath("image\\top_mail_bg.png", win::InstallDir());
      const channel::TBadgeStyle s = channel::ParseBadgeStyle(ItemExecParams(item));
      if (s.backImage) {
        const std::string f = brantle::GetExistsFullImagePath("", *s.backImage);
        // The default picture is replaced only by a file that exists, so a wrong name in the
        // parameters falls back to the default.
        if (!f.empty() && win::FileExists(f)) picture = f;
      }
      // Each style value is optional. One that is absent leaves the item's present setting
      // untouched instead of resetting it.
      if (s.backColor) item->SetFlashBackColor(static_cast<TColor>(*s.backColor));
      if (s.fontColor) item->FlashNumFont().SetColor(static_cast<TColor>(*s.fontColor));
      if (s.topMargin) item->SetFlashNumtopMargin(*s.topMargin);
      if (s.rightMargin) item->SetFlashNumRightMargin(*s.rightMargin);
      if (s.alwaysDisplay) {
        item->SetFlashNumAlwaysdisplay(*s.alwaysDisplay);
        Tfrm_MainFrame* f = MainFrame();
        if (*s.alwaysDisplay && f && f->GetAppBanner() && f->GetAppBanner()->GetNavigatorChannelBar())
          f->GetAppBanner()->GetNavigatorChannelBar()->Repaint();
      }
      if (win::FileExists(picture)) item->FlashPicture().LoadFromFile(picture);
      // The number is set last, after the style. An exception in an earlier step leaves the old
      // number in place.
      item->SetFlashNum(count);
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("SetChannelMenuMsgNum err :") + e.what());
  }
  brantle::WriteLog("End SetChannelMenuMsgNum.");
  return found;
}

bool SetCustomNavMenuStyleOf(const std::string& menuId, const std::string& style) {
  brantle::WriteLog("begin SetCustomNavMenuStyle ");
  bool done = false;
  try {
    TTvMenuItem* item = FindChannelOrToolItem(menuId);
    if (!item) {
      brantle::WriteLog("未找到Id:[" + menuId + "] 对应的频道菜单按钮! 样式设置将取消.");
    } else {
      const std::string folder = brantle::GetSubAppPath(brantle::GetFuncParamsValue(style, "AppCode"));
      const std::string normal = brantle::GetFuncParamsValue(style, "NormalIcoImg");
      TMenuStyles& styles = item->Styles();
      const std::pair<TBarMenuStyle*, const char*> states[] = {{&styles.NormalStyle(), "NormalIcoImg"},
                                                               {&styles.FocusedStyle(), "FocusedIcoImg"},
                                                               {&styles.SelectedStyle(), "SelectedIcoImg"},
                                                               {&styles.DisableStyle(), "DisableIcoImg"}};
      // Each state takes its own picture if that file exists, else the normal one, else keeps what
      // it has. With only NormalIcoImg given, all four states load that same file.
      for (const auto& [st, key] : states) {
        const std::string own = brantle::GetFuncParamsValue(style, key);
        std::string file;
        if (!own.empty() && win::FileExists(win::NativePath(own, folder)))
          file = win::NativePath(own, folder);
        else if (!normal.empty() && win::FileExists(win::NativePath(normal, folder)))
          file = win::NativePath(normal, folder);
        if (!file.empty()) st->Icon().BackgroundImage().Picture().LoadFromFile(file);
      }
      // Reached only after all states are handled. It is true even if no picture was found; an
      // exception gives false, though states already handled keep their new pictures.
      done = true;
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("SetCustomNavMenuStyle err :") + e.what());
    done = false;
  }
  brantle::WriteLog("end SetCustomNavMenuStyle");
  return done;
}

}  // namespace corvell
