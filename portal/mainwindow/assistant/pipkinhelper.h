#pragma once
// The portal's one point of contact with the assistant: it decides from the settings
// whether the assistant is enabled, loads and initialises the library with the portal's
// parameters and callbacks, publishes the wrapper under "PIPKINOBJ" in the main-frame bag,
// feeds it online helps, runs functions at its request and applies its style.
// Main thread only; the library's callbacks arrive on the thread that calls into it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/assistant/onlinehelps.h"
#include "mainwindow/assistant/pipkin.h"

namespace corvell {

// The outside calls of the helper; the defaults reach the portal, tests put fakes in place.
struct TPipkinHelperHooks {
  std::function<bool()> silenceMode;
  // [section] key of the micro portal's system configuration when it holds the key, else
  // of the portal's.
  std::function<std::string(std::string_view section, std::string_view key, std::string_view def)> configParam;
  std::function<std::string()> frameCode;
  std::function<int()> frameInnerVer;
  // A value of the registry stand-in under HKEY_CURRENT_USER.
  std::function<std::optional<std::string>(std::string_view keyPath, std::string_view name)> regReadString;
  // "ShowHelpFloat" of the custom skin (read on every call).
  std::function<std::string()> skinShowHelpFloat;
  // The main-frame bag.
  std::function<void(std::string_view name, std::string_view value)> setMainFrameValue;
  std::function<void(std::string_view name, std::int64_t value)> setMainFrameInteger;
  std::function<void(std::string_view name)> deleteMainFrameValue;
  // The application main form's handle and the sub-application host form's.
  std::function<std::intptr_t()> mainFormHandle;
  std::function<std::intptr_t()> frmViewHandle;
  // The main window's monitor parameters ("" without main window).
  std::function<std::string()> monitorParams;
  std::function<bool()> runAtQelvar;
  std::function<std::string(std::string_view key)> companyValue;
  std::function<std::string(std::string_view key)> staticParam;
  // The active function tab: application code, function code, tab name (nullopt: none).
  struct TTab {
    std::string appCode, funcCode, name;
  };
  std::function<std::optional<TTab>()> activeTab;
  // Running a function: the application code of the function's configuration (nullopt:
  // no configuration), the base application's code, the container's route and the
  // function controller's.
  std::function<std::optional<std::string>(std::string_view funcCode)> funcAppCode;
  std::function<std::string()> baseAppCode;
  std::function<bool(std::string_view appCode, std::string_view id, std::string& params)> containerExecuteFuncCode;
  std::function<int(std::string_view id, std::string& buffer)> executeFuncEx;
  // The operator's right to the function (false: refused, the route says so).
  std::function<bool(std::string_view funcCode)> checkFuncRight;
  // The assistant's usage event.
  std::function<void(const std::string& id, const std::string& title, const std::string& styleCode,
                     const std::string& info)>
      gatherDorrit;
  // The sub-application settings of [MainView] (ChangeSGStyle).
  std::function<std::string(std::string_view key, std::string_view def)> subAppMainViewParam;
};
TPipkinHelperHooks& PipkinHelperHooks();
void ResetPipkinHelperHooks();

// Whether the assistant is enabled (silent mode: never; the settings are read once per
// process, the skin's "ShowHelpFloat" on every call).
bool IsHelpAgentEnabled();
bool IsAutoShowAgent();
std::string GetAgentStyleCode();
// Forgets the once-per-process decision (tests).
void ResetHelpAgentDecision();

class TPipkinHelper {
 public:
  using TXmlReadyEvent = std::function<void(const std::string& xml)>;
  using TItemClickEvent = std::function<void(const std::string& item, const std::string& params)>;

  TPipkinHelper();
  ~TPipkinHelper();
  TPipkinHelper(const TPipkinHelper&) = delete;
  TPipkinHelper& operator=(const TPipkinHelper&) = delete;

  TPipkin& Pipkin() { return *pipkin_; }

  void StartAppMonitor(int a, int b);
  void AutoShow(int flag);
  void CloseAgent();
  void ClearAllOptions();
  void LoadAgent();
  int ExecAppRegFuncByCode(int a, int b, std::string& params, const std::string& id);
  void ChangePipkinStyle(const std::string& topic, const std::string& params);
  void ChangeSGStyle();

  void ClearGroups(int mode);
  void PublishGroups(int mode, const std::string& topic);
  void ParseOnlineHelps(const std::string& xml);
  const std::vector<std::unique_ptr<THelpGroup>>& Groups() const { return groups_; }

  // The registered-function list ("" none) and the agent and first-help parameters.
  void SetRegListJson(const std::string& json) { regList_ = json; }
  const std::string& RegListJson() const { return regList_; }
  const std::string& AgentParams() const { return agentParams_; }
  const std::string& FirstHelpParams() const { return firstHelpParams_; }

  void SetOnItemClick(TItemClickEvent event) { onItemClick_ = std::move(event); }
  void InitMonitor(std::intptr_t window, std::string& params, TXmlReadyEvent xmlReady);

  // The library's callbacks.
  void OnPipkinNotify(int kind, const std::string& text, std::string& params);
  int OnPipkinExecFunc(int a, const std::string& id, std::string& params);

 private:
  int RunFunction(const std::string& id, std::string& params);

  std::vector<std::unique_ptr<THelpGroup>> groups_;
  std::unique_ptr<TPipkin> pipkin_;
  std::string regList_;
  std::string agentParams_;
  std::string firstHelpParams_;
  TXmlReadyEvent xmlReady_;
  TItemClickEvent onItemClick_;
};

// The process's helper. It is created on first use: when the assistant is enabled, the
// library is loaded and its monitor started with the main window's parameters (the hooks'
// monitorParams, xmlReady and itemClick).
TPipkinHelper& GetPipkinHelper();
// The main window's events handed to the helper at its creation.
struct TPipkinHelperEvents {
  TPipkinHelper::TXmlReadyEvent xmlReady;
  TPipkinHelper::TItemClickEvent itemClick;
};
TPipkinHelperEvents& PipkinHelperEvents();
// Ends the process's helper (tests; the program keeps it to the end).
void FreePipkinHelper();
bool PipkinHelperExists();

// The online helps of a sub-application for the assistant: false when it is not enabled;
// otherwise the groups of Mode 1 are cleared, the XML read, its groups of Mode 1 and id
// topic published and the assistant shown with showFlag.
bool ShowAgentOnlineHelps(const std::string& xml, const std::string& topic, int showFlag);
// The first-help parameters after showing the assistant; result unchanged when disabled.
void TakeFirstHelpParams(std::string& result);

}  // namespace corvell
