// The assistant helper: settings decision, loading, online helps and the library's callbacks.
#include "mainwindow/assistant/pipkinhelper.h"
#include "mainwindow/assistant/mainframeassistant.h"

#include <cstring>
#include <stdexcept>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "brantle/workformtab.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframemsgs.h"
#include "startup/initactions.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/text.h"

namespace corvell {
namespace {

// Decides from settings whether the assistant runs, and links its library to the portal in both
// directions. The first GetPipkinHelper call builds the one TPipkinHelper, whose constructor loads
// the library and starts its monitor when IsHelpAgentEnabled allows it. Outward calls go through
// the helper's methods to the pipkin_ wrapper; requests from the library enter through three C
// callbacks, which call the helper or the hooks and write text back. Portal services are reached
// through the PipkinHelperHooks table, so a replacement must be in place before the decision or
// the helper is first made.
TPipkinHelperHooks DefaultHooks() {
  TPipkinHelperHooks h;
  h.silenceMode = [] { return brantle::IsSilenceMode(); };
  h.configParam = [](std::string_view section, std::string_view key, std::string_view def) {
    // Presence is tested apart from the value, so a key the micro portal holds wins even when its
    // value is empty.
    if (MicroPortalHasSysConfigKey(section, key)) return MicroPortalSysConfigParam(section, key, def);
    return brantle::GetSysConfigParam(section, key, def);
  };
  h.frameCode = [] { return brantle::GetRealFrameCode(); };
  h.frameInnerVer = [] { return brantle::FrameTables().gsFrameInnerVer; };
  h.regReadString = [](std::string_view keyPath, std::string_view name) {
    return win::RegReadString(win::HKEY_CURRENT_USER, keyPath, name);
  };
  h.skinShowHelpFloat = [] { return brantle::GetCustomSkinConfigParam("MainView", "ShowHelpFloat", ""); };
  h.setMainFrameValue = [](std::string_view name, std::string_view value) {
    brantle::GetMainFrameDataVO().setStringParameter(name, value);
  };
  h.setMainFrameInteger = [](std::string_view name, std::int64_t value) {
    brantle::GetMainFrameDataVO().setIntegerParameter(name, value);
  };
  h.deleteMainFrameValue = [](std::string_view name) { brantle::GetMainFrameDataVO().deleteParameter(name); };
  h.mainFormHandle = []() -> std::intptr_t {
    Tfrm_MainFrame* f = MainFrame();
    return f ? static_cast<std::intptr_t>(f->Handle()) : 0;
  };
  h.frmViewHandle = []() -> std::intptr_t {
    IFrmViewHost* v = GetFrmViewHost();
    return v ? static_cast<std::intptr_t>(v->Handle()) : 0;
  };
  h.monitorParams = [] { return DorritContextParams(); };
  h.runAtQelvar = [] { return brantle::ISRunAtQelvarEx(); };
  h.companyValue = [](std::string_view key) { return brantle::GetCompanyInfoVO().getStringParameter(key); };
  h.staticParam = [](std::string_view key) { return brantle::GetZevoStaticParam(key); };
  h.activeTab = []() -> std::optional<TPipkinHelperHooks::TTab> {
    Tfrm_MainFrame* f = MainFrame();
    if (!f || !f->formTabs) return std::nullopt;
    const brantle::TWorkFormTab* rec = f->formTabs->Record(f->formTabs->ActiveIndex());
    if (!rec) return std::nullopt;
    return TPipkinHelperHooks::TTab{rec->AppCode, rec->Name, rec->Caption};
  };
  h.funcAppCode = [](std::string_view code) -> std::optional<std::string> {
    const brantle::TFuncNode* node = brantle::GetFuncConfigHash(code);
    if (!node) return std::nullopt;
    return node->GetAPPCODE();
  };
  h.baseAppCode = [] { return brantle::FrameTables().Const_BaseAppCode; };
  h.containerExecuteFuncCode = [](std::string_view app, std::string_view id, std::string& params) {
    TAppContainer* c = GetAppContainer();
    return c ? c->ExecuteFuncCode(app, id, params) : false;
  };
  h.executeFuncEx = [](std::string_view id, std::string& buffer) { return brantle::ExecuteFuncEx("", id, buffer); };
  h.checkFuncRight = [](std::string_view code) { return CheckFuncRight(code); };
  h.gatherDorrit = [](const std::string& id, const std::string& title, const std::string&, const std::string& info) {
    if (auto& gather = MainFrameMsgHooks().gatherZevoPortalDorrit) gather(id, title, info);
  };
  return h;
}

// Empty until DecidedState fills it; ResetHelpAgentDecision empties it again.
std::optional<THelpAgentState>& Decision() {
  static std::optional<THelpAgentState> state;
  return state;
}

// True when one of the two registry keys names a file that exists. A key lacking either the path
// or the file name is skipped, and a backslash is put between them unless the path already ends in
// a separator: "C:\A" and "b.exe" give "C:\A\b.exe".
bool OtherAssistantInstalled(TPipkinHelperHooks& h) {
  for (const char* key : {"Software\\TavRin\\52470300060000", "Software\\TavRin\\pmzs2.0"}) {
    const std::string path = h.regReadString(key, "InstalledPath").value_or("");
    const std::string file = h.regReadString(key, "FileName").value_or("");
    if (path.empty() || file.empty()) continue;
    const bool sep = path.back() == '\\' || path.back() == '/';
    if (win::FileExists(path + (sep ? "" : "\\") + file)) return true;
  }
  return false;
}

// Reads the settings on the first call and keeps the result, so later changes to them have no
// effect until the decision is reset. If a hook throws before the assignment, nothing is kept and
// the next call tries again.
const THelpAgentState& DecidedState() {
  auto& state = Decision();
  if (!state) {
    TPipkinHelperHooks& h = PipkinHelperHooks();
    THelpAgentSettings s;
    s.showHelpFloat = h.configParam("MainView", "ShowHelpFloat", "0");
    s.styleCode = h.configParam("MainView", "Stylecode", "");
    s.frameCode = h.frameCode();
    s.frameInnerVer = h.frameInnerVer();
    // The && chain stops early, so the registry is read only for frame "A01" with inner version 1.
    s.otherAssistantInstalled =
        s.frameCode == "A01" && s.frameInnerVer == 1 && OtherAssistantInstalled(h);
    state = DecideHelpAgent(s);
    if (state->setAgentStylecode) h.setMainFrameValue("AgentStylecode", "zs");
  }
  return *state;
}

// Writes a text back into a callback's buffer, cut to its size.
void WriteBack(char* buffer, uint32_t size, const std::string& text) {
  // Without the zero test, size - 1 would wrap to 4294967295 and the cut would no longer limit the
  // copy.
  if (!buffer || size == 0) return;
  // One byte is held back for the closing zero: a size of 8 leaves room for 7 bytes of text.
  const std::string cut = CutUtf8(text, size - 1);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = 0;
}

// Building a std::string from a null pointer is undefined, so null becomes "".
std::string Text(const char* text) { return text ? text : ""; }

// Turns the library's call into OnPipkinExecFunc on the helper whose address InitMonitor
// registered as data. No exception may leave through the C boundary, so both handlers log it and
// the result is 0; the parameter buffer then stays as it was, since the write-back comes after the
// call.
int32_t ExecFuncCallback(void* data, int32_t a, const char* id, char* params, uint32_t size) {
  try {
    std::string p = Text(params);
    const int r = static_cast<TPipkinHelper*>(data)->OnPipkinExecFunc(a, Text(id), p);
    WriteBack(params, size, p);
    return r;
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TPipkinHelper.OnPipkinExecFunc err :") + e.what());
  } catch (...) {
    brantle::WriteLog("TPipkinHelper.OnPipkinExecFunc err :unknown exception");
  }
  return 0;
}

// Same pattern as ExecFuncCallback, but without a result, so a failure shows up only in the log.
void NotifyCallback(void* data, int32_t kind, const char* text, char* params, uint32_t size) {
  try {
    std::string p = Text(params);
    static_cast<TPipkinHelper*>(data)->OnPipkinNotify(kind, Text(text), p);
    WriteBack(params, size, p);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TPipkinHelper.OnPipkinNotify err :") + e.what());
  } catch (...) {
    brantle::WriteLog("TPipkinHelper.OnPipkinNotify err :unknown exception");
  }
}

// Needs no helper, which is why InitMonitor registers null as its data. The text is the hook's
// plain monitorParams, without the run mode, style code and display values that InitMonitor adds
// to its own copy.
void ParamsCallback(void*, intptr_t* window, char* buffer, uint32_t size) {
  try {
    TPipkinHelperHooks& h = PipkinHelperHooks();
    if (window) *window = h.frmViewHandle();
    WriteBack(buffer, size, h.monitorParams());
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TPipkinHelper params request err :") + e.what());
  } catch (...) {
    brantle::WriteLog("TPipkinHelper params request err :unknown exception");
  }
}

std::unique_ptr<TPipkinHelper>& HelperSlot() {
  static std::unique_ptr<TPipkinHelper> helper;
  return helper;
}

}  // namespace

// The defaults are put in on first use. Callers get a reference to the live table, so an
// assignment to a member takes effect at the next call through it.
TPipkinHelperHooks& PipkinHelperHooks() {
  static TPipkinHelperHooks hooks = DefaultHooks();
  return hooks;
}

void ResetPipkinHelperHooks() { PipkinHelperHooks() = DefaultHooks(); }

// An existing helper is not touched: whether its library was loaded was settled in its
// constructor.
void ResetHelpAgentDecision() { Decision().reset(); }

// Silent mode is asked first and on every call, so while it is on neither the settings nor the
// skin are read. Otherwise the skin's current value is applied over the kept decision, and the
// answer can therefore change during a run.
bool IsHelpAgentEnabled() {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  if (h.silenceMode()) return false;
  const bool kept = DecidedState().enabled;
  return ApplySkinShowHelpFloat(kept, h.skinShowHelpFloat());
}

bool IsAutoShowAgent() { return PipkinHelperHooks().configParam("MainView", "AutoShowAgent", "1") == "1"; }

// The first call makes the decision if nobody asked before.
std::string GetAgentStyleCode() { return DecidedState().styleCode; }

// The helper takes copies of both events in its constructor, so replacing one here afterwards does
// not reach a helper that already exists.
TPipkinHelperEvents& PipkinHelperEvents() {
  static TPipkinHelperEvents events{[](const std::string& xml) { DoSyncShowDorritTimeOut(xml); },
                                    [](const std::string& item, const std::string& params) {
                                      AgentClickCallBack(item, params);
                                    }};
  return events;
}

TPipkinHelper::TPipkinHelper() : pipkin_(std::make_unique<TPipkin>()) {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  if (IsHelpAgentEnabled()) {
    brantle::WriteLog("正在加载沃衡精灵DLL相关导出方法");
    pipkin_->LoadDLL(h.mainFormHandle());
    brantle::WriteLog("加载沃衡精灵DLL相关导出方法完毕");
    std::string params = h.monitorParams();
    // The event goes in with the call because the library may report its function list while the
    // monitor is being started.
    InitMonitor(h.frmViewHandle(), params, PipkinHelperEvents().xmlReady);
    SetOnItemClick(PipkinHelperEvents().itemClick);
  } else {
    brantle::WriteLog("经判断无须加载沃衡精灵DLL相关导出方法");
  }
  // Published in the disabled case too, then with a wrapper whose library was not loaded. The
  // pointer is converted to TAbstractPipkin* before it becomes an integer, so a reader must cast
  // it back to exactly that type.
  h.setMainFrameInteger("PIPKINOBJ", reinterpret_cast<std::intptr_t>(static_cast<TAbstractPipkin*>(pipkin_.get())));
}

// The bag entry is removed while pipkin_ is still alive, because members are destroyed after this
// body; later it would be a dangling address. Members go in reverse order of declaration, so
// without the explicit clear the groups would outlive the wrapper. An exception leaving a
// destructor would end the program, hence the catch.
TPipkinHelper::~TPipkinHelper() {
  groups_.clear();
  try {
    PipkinHelperHooks().deleteMainFrameValue("PIPKINOBJ");
  } catch (...) {
  }
}

TPipkinHelper& GetPipkinHelper() {
  auto& slot = HelperSlot();
  if (!slot) slot = std::make_unique<TPipkinHelper>();
  return *slot;
}

void FreePipkinHelper() { HelperSlot().reset(); }

// Lets a caller ask without creating the helper, which GetPipkinHelper would do.
bool PipkinHelperExists() { return HelperSlot() != nullptr; }

void TPipkinHelper::StartAppMonitor(int a, int b) { pipkin_->StartAppMonitor(a, b); }

void TPipkinHelper::AutoShow(int flag) {
  brantle::WriteLog("begin TPipkinHelper.AutoShow");
  pipkin_->ShowPipkin(flag);
  brantle::WriteLog("end TPipkinHelper.AutoShow");
}

void TPipkinHelper::CloseAgent() { pipkin_->ClosePipkin(); }

// groups_ keeps its entries, so PublishGroups can send them again.
void TPipkinHelper::ClearAllOptions() {
  pipkin_->ClearFixedOptions("");
  pipkin_->RefreshPipkin();
}

// Writes a debug line and nothing else; the library is loaded in the constructor.
void TPipkinHelper::LoadAgent() { brantle::WriteDebugLog("TPipkinHelper.LoadAgent"); }

// The wrapper takes the id before the parameters, the reverse of this method. params is in/out, so
// the end line logs what came back.
int TPipkinHelper::ExecAppRegFuncByCode(int a, int b, std::string& params, const std::string& id) {
  brantle::WriteLog("begin TPipkinHelper.ExecAppRegFuncByCode id:" + id + ";params" + params);
  const int result = pipkin_->ExecAppRegFuncByCode(a, b, id, params);
  brantle::WriteLog("end TPipkinHelper.ExecAppRegFuncByCode id:" + id + ";params" + params);
  return result;
}

void TPipkinHelper::ChangePipkinStyle(const std::string& topic, const std::string& params) {
  brantle::WriteLog("begin TPipkinHelper.ChangePipkinStyle topic:" + topic + ";params" + params);
  pipkin_->ChangePipkinStyle(topic, params);
  brantle::WriteLog("End TPipkinHelper.ChangePipkinStyle topic:" + topic + ";params" + params);
}

// Does nothing unless the style code is "sg". ShowMoreBtn wins over ShowOnlineBtn: "1" and "1"
// send "2", "0" and "1" send "1", "0" and "0" send "0".
void TPipkinHelper::ChangeSGStyle() {
  const std::string style = GetAgentStyleCode();
  brantle::WriteLog("TPipkinHelper.ChangeSGStyle. _gStylecode: " + style);
  if (!win::SameTextAscii(style, "sg")) return;
  brantle::WriteLog("TPipkinHelper.ChangeSGStyle");
  TPipkinHelperHooks& h = PipkinHelperHooks();
  const std::string more = h.configParam("MainView", "ShowMoreBtn", "0");
  const std::string online = h.configParam("MainView", "ShowOnlineBtn", "0");
  if (more == "1")
    ChangePipkinStyle("", "2");
  else if (online != "1")
    ChangePipkinStyle("", "0");
  else
    ChangePipkinStyle("", "1");
}

void TPipkinHelper::ClearGroups(int mode) {
  // Runs from the back because erase shifts the later entries down. With Modes 1, 2, 1 and mode 1,
  // index 2 goes, 1 stays, 0 goes. The test comes before the decrement, so an empty list is not
  // entered.
  for (std::size_t i = groups_.size(); i-- > 0;) {
    if (mode == 0 || groups_[i]->Mode == mode) {
      // Must come before the erase, which destroys the group that owns the id.
      pipkin_->ClearFixedOptions(groups_[i]->id);
      groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// Mode 0 has no special meaning here, unlike in ClearGroups. The id must match exactly, and groups
// sharing it are sent one by one.
void TPipkinHelper::PublishGroups(int mode, const std::string& topic) {
  for (const auto& g : groups_)
    if (g->Mode == mode && g->id == topic) pipkin_->AddFixedOptions(g->id, BuildFixedOptionsJson(*g));
}

void TPipkinHelper::ParseOnlineHelps(const std::string& xml) { ParseOnlineHelpGroups(xml, groups_, firstHelpParams_); }

// Completes params in place, so the caller's string changes as well. For "M=1" with style "zs",
// the append gives "M=1;stylecode=zs" before the later values are set.
void TPipkinHelper::InitMonitor(std::intptr_t window, std::string& params, TXmlReadyEvent xmlReady) {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  // Stored before the library is called, or a list reported during the start would find no
  // handler.
  xmlReady_ = std::move(xmlReady);
  if (h.runAtQelvar()) params = brantle::SetFuncParamsValue(params, "runmode", "qelvar");
  params += ";stylecode=" + GetAgentStyleCode();
  if (!IsAutoShowAgent()) params = brantle::SetFuncParamsValue(params, "AlwaysDisplay", "0");
  params = AddAreaCodeParam(params);
  brantle::WriteLog("TPipkinHelper.InitMonitor Params:[" + params + "]");
  // The library receives this object's address, so the helper must not move and must outlive the
  // monitor.
  const PipkinCallbacks callbacks{&ExecFuncCallback, this, &NotifyCallback, this, &ParamsCallback, nullptr};
  pipkin_->InitMonitor(window, params, callbacks);
}

// Kinds other than 0 and 1 are ignored, and so is an event whose handler is not set.
void TPipkinHelper::OnPipkinNotify(int kind, const std::string& text, std::string& params) {
  if (kind == 0) {
    const std::string xml = BuildOnlineHelpsXml(text, "tvExtTools", regList_);
    // Set before the handler runs, so that it can already read the new AgentParams.
    agentParams_ = brantle::SetFuncParamsValue(params, "IsAgent", "1");
    if (xmlReady_) xmlReady_(xml);
  } else if (kind == 1) {
    if (onItemClick_) onItemClick_(text, params);
  }
}

// Returns 0 on every path, so the caller cannot tell a refusal or a missing configuration from a
// run. Right check and lookup use the converted code, while the function itself is started with
// the id as received.
int TPipkinHelper::RunFunction(const std::string& id, std::string& params) {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  const std::string code = brantle::ConvertToFuncCode(id);
  // The assistant's code passes the operator's right check as every other route does.
  if (!h.checkFuncRight(code)) return 0;
  const std::optional<std::string> app = h.funcAppCode(code);
  if (!app) {
    brantle::WriteLog("warning.. 未找到功能点[" + code + "],对应的文件 ,请检查.");
    return 0;
  }
  if (win::SameTextAscii(*app, h.baseAppCode())) {
    h.containerExecuteFuncCode(h.baseAppCode(), id, params);
  } else {
    // Works on a copy of at most 5119 bytes, one less than 5120, and takes it over only when the
    // call returns 0; otherwise params stays unchanged.
    std::string buffer = CutUtf8(params, 5120 - 1);
    if (h.executeFuncEx(id, buffer) == 0) params = buffer;
  }
  return 0;
}

// Runs the function and then reports the usage event. The event is sent even when the right was
// refused or a std::exception was caught; another kind of exception skips it and ends in
// ExecFuncCallback.
int TPipkinHelper::OnPipkinExecFunc(int, const std::string& id, std::string& params) {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  std::string info = brantle::GetFuncParamsValue(params, "RDCJ_KZXX");
  // Read before the run, since the function may open or switch tabs. Without a tab or its
  // application code, the three values are left out.
  if (const auto tab = h.activeTab(); tab && !tab->appCode.empty()) {
    info = brantle::SetFuncParamsValue(info, "AppCode", tab->appCode);
    info = brantle::SetFuncParamsValue(info, "FunCode", tab->funcCode);
    info = brantle::SetFuncParamsValue(info, "TabName", tab->name);
  }
  info = brantle::SetFuncParamsValue(info, "EnterType", "dtDorrit");
  params = brantle::SetFuncParamsValue(params, "DorritCall", "1");
  int result = 0;
  brantle::WriteLog("begin TTavrinSpriteHelper.ExecAppRegFunc ");
  try {
    brantle::WriteLog("执行功能ID=" + id + " sParam =" + params);
    result = RunFunction(id, params);
    brantle::WriteLog("执行功能 End ID=" + id + " sParam =" + params);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TTavrinSpriteHelper.ExecAppRegFunc err :") + e.what());
  }
  brantle::WriteLog("end TTavrinSpriteHelper.ExecAppRegFunc");
  // The title is taken from params after the run, so a function that rewrote them decides it.
  h.gatherDorrit(id, brantle::GetFuncParamsValue(params, "Title"), GetAgentStyleCode(), info);
  return result;
}

bool ShowAgentOnlineHelps(const std::string& xml, const std::string& topic, int showFlag) {
  if (!IsHelpAgentEnabled()) return false;
  TPipkinHelper& helper = GetPipkinHelper();
  // Old groups must go before the parse, or they would be published again beside the new ones.
  // With an empty xml nothing of Mode 1 remains to publish, yet the assistant is still shown and
  // the result is true.
  helper.ClearGroups(1);
  if (!xml.empty()) helper.ParseOnlineHelps(xml);
  helper.PublishGroups(1, topic);
  helper.AutoShow(showFlag);
  return true;
}

void TakeFirstHelpParams(std::string& result) {
  if (!IsHelpAgentEnabled()) return;
  TPipkinHelper& helper = GetPipkinHelper();
  helper.AutoShow(0);
  // Becomes empty when no first-help parameters have been stored yet.
  result = helper.FirstHelpParams();
}

}  // namespace corvell
