#pragma once
// The actions the start-up sequence runs, each a function of its owner, reached through a
// table of named entries so the sequence can be run with recorded actions. The default
// table (DefaultInitActions) holds the owners' functions; those of later work are stand-ins
// (stand_ins.cpp) that log "stand-in: <name>" and answer success.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace corvell {

// What the actions of one InitSystem run share.
struct TInitContext {
  std::string errorText;    // the failing call's user message
  std::string loginParams;  // the login parameter text
  std::string loadInitResult;  // the initialisation guide's output text (group 18)
  std::uint8_t startValue = 0;  // CheckSystemInit's start value
  int customStage = -1;     // the stage an "ExcProcCustomPoint" call is asked for
  int stageResult = -1;     // its answer (1 stops start-up)
  std::uint32_t modalTime = 0;  // the window-enable monitor's summed time
};

// An action answers the result of its owner's function (for most: success).
using TInitAction = std::function<bool(TInitContext&)>;
using TInitActions = std::map<std::string, TInitAction, std::less<>>;

// The table with every action of the sequence.
TInitActions DefaultInitActions();
// The stand-ins of the actions that later work provides.
void AddStandIns(TInitActions& actions);
// The start-up actions owned by the sequencer itself.
void AddOwnActions(TInitActions& actions);
// The base-module calls of the component manager and the login values between them.
void AddCompentActions(TInitActions& actions);

// Own actions, also called on their own.
// 1: lets WM_COPYDATA through the message filter. The layer already refuses peers of other
// users, so there is nothing to change: true.
bool AllowCopyDataMessages();
// 4: the foreign program check: [individuation] "Check3rdExeCall" (default "0") is "1" and
// the file [individuation] "3rdExeName" exists in the program folder or its parent.
bool ForeignProgramFound();
// 6: creates or opens the named event "LQMH30_SafeEnter" (manual reset), sets it, closes it.
void SetSafeEnterEvent();
// 8: the system locale's language is Chinese.
bool IsChineseSystemLanguage();
// 5: deletes the message centre's "*.db" files once (recorded as [ClearMsgDB] "Result" in
// its "MsgUserConfig.ini").
void ClearMsgCenterDB();
// 9: the first existing icon file of the skin's, the micro portal's, the individuation's and
// the system's settings ("" for none); ApplyAppIcon hands it to the program's icon hook.
std::string ChooseAppIcon();
void ApplyAppIcon();
// 10: [NetWork] of the common network settings copied into the portal's and the current
// sub-application's user configuration, the proxy password enciphered for them; without
// the common file the section is erased from both. The value one key is copied as.
std::string CopiedProxyValue(std::string_view key, std::string_view value);
void CopyProxySettings();
// 11: "Tradwin.so" of the program folder registers each sub-application's "Tradwin.ini".
void LoadBusinessConfig();

}  // namespace corvell

namespace corvell {

// Settings of the micro portal's system configuration and its application code, as the
// sequence reads them (the default, the key's presence, "" until the container provides
// the micro-portal record).
std::string MicroPortalSysConfigParam(std::string_view section, std::string_view key,
                                      std::string_view defaultValue);
bool MicroPortalHasSysConfigKey(std::string_view section, std::string_view key);
std::string MicroPortalAppCode();

}  // namespace corvell
