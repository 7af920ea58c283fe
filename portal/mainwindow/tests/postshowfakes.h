/*
 * Replaces the main window's post-show hooks with lambdas that log to one shared list, so a test
 * can compare the order of steps across unrelated hooks. Install writes into the process-wide hook
 * tables of the main frame and the function execution. Answers come from plain fields read at the
 * time of the call, so a test may change them before or after Install. Hooks that Install does not
 * assign keep their present value.
 */
#pragma once
// Recording fakes for the outside calls of the main window's post-show steps.
#include <stdexcept>
#include <string>
#include <vector>

#include "mainwindow/funcexec.h"
#include "mainwindow/mainframehooks.h"

namespace corvell::testing {

// The lambdas capture this object's address, so it has to stay in place and outlive the hooks'
// use. Moving or copying it after Install leaves the hooks on the old object.
struct TPostShowFakes {
  std::vector<std::string> calls;
  std::string frameCode = "A01";
  std::string defaultCode = "05";
  std::string firstArg;
  std::string autoSearch3rd = "0";
  std::string isRunAutoSearch3rd = "0";
  int funcExResult = 0;
  std::string funcExBuffer;
  std::vector<std::string> installed;
  bool baseAppThrows = false;
  bool cooperative = false;

  // Puts the fakes in place of the post-show hooks (and of the function routes they reach).
  void Install() {
    TMainFrameHooks& h = MainFrameHooks();
    h.setMainFormHandle = [this](win::HWND) { calls.push_back("handle"); };
    h.enterBusy = [this] { calls.push_back("busy on"); };
    h.leaveBusy = [this] { calls.push_back("busy off"); };
    h.frameCode = [this] { return frameCode; };
    // One key is steered by a field; other keys give back the caller's default, as with an absent
    // setting.
    h.individuationParam = [this](std::string_view key, std::string_view def) {
      return key == "EnableAutoSearch3rd" ? autoSearch3rd : std::string(def);
    };
    h.microPortalParam = [](std::string_view, std::string_view def) { return std::string(def); };
    h.doExcAppOnStartup = [this](int occasion) { calls.push_back("startup " + std::to_string(occasion)); };
    // The call is logged before the throw, so a test sees that the step was reached even when it
    // fails.
    h.openBaseApp = [this] {
      calls.push_back("base app");
      if (baseAppThrows) throw std::runtime_error("view broke");
    };
    h.defaultSubAppCode = [this] { return defaultCode; };
    h.loadDefaultSubApp = [this](const std::string& code) { calls.push_back("default " + code); };
    h.firstCommandLineArg = [this] { return firstArg; };
    // The buffer is overwritten on each call, also when funcExBuffer is empty.
    h.executeFuncEx = [this](std::string_view func, std::string& buffer) {
      calls.push_back("funcex " + std::string(func));
      buffer = funcExBuffer;
      return funcExResult;
    };
    h.userConfigParam = [this](std::string_view, std::string_view key, std::string_view def) {
      return key == "IsRunAutoSearch3rdProgram" ? isRunAutoSearch3rd : std::string(def);
    };
    h.setUserConfigParam = [this](std::string_view section, std::string_view key, std::string_view value) {
      calls.push_back("set " + std::string(section) + " " + std::string(key) + "=" + std::string(value));
    };
    h.infoMsgBox = [this](std::string_view text) { calls.push_back("info " + std::string(text)); };
    h.checkUpgradeOnLogin = [this] { calls.push_back("upgrade"); };
    h.pluginLoader = [this] { calls.push_back("plugins"); };
    h.appAutoSetCA = [this] { calls.push_back("ca"); };
    h.envUpdaterFlag = [] { return false; };
    h.gatherRuningTime = [this] { calls.push_back("running time"); };
    h.forceResetTXMM = [this] { calls.push_back("txmm"); };
    h.phoneVerify = [this] { calls.push_back("phone"); };
    h.subAppInstalled = [this](std::string_view code) {
      for (const auto& c : installed)
        if (c == code) return true;
      return false;
    };
    h.gatherInstallInfo = [this] { calls.push_back("install info"); };
    h.gatherCustomJSNoUsedFuncodes = [this] { calls.push_back("custom js"); };
    h.trackDecryptAppCfg = [this] { calls.push_back("decrypt"); };
    h.forceForegroundWindow = [](win::HWND) {};
    TFuncExecHooks& f = FuncExecHooks();
    // Reports 0 and leaves the caller's string as it was.
    f.executeDiffAppsFunc = [this](std::string_view app, std::string_view func, std::string&, bool, bool) {
      calls.push_back("exec " + std::string(app) + " " + std::string(func));
      return 0;
    };
    f.isCooperative = [this] { return cooperative; };
    f.terminateApplication = [this] { calls.push_back("terminate"); };
  }
};

}  // namespace corvell::testing
