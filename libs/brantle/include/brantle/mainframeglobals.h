#pragma once
// Operations of the core library the main window and the modules call around it: the user
// configuration writer, the operator's function rights, pictures, plain messages and the
// main-thread call to the main window, numbered questions and the USB-key stand-ins.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "win/window.h"

namespace brantle {

// ---- settings ----
// Writes a value of the user configuration (UserConfigFile()); false when there is no user
// configuration file name or it cannot be written.
bool SetUserConfigParam(std::string_view section, std::string_view key, std::string_view value);

// ---- function rights ----
// Whether the operator may run the function (the code as ConvertToFuncCode gives it).
// Before any rights filter set the rights, every function of the function table may be
// used; after it, only the codes of the set (ASCII case ignored). An unknown code is never
// usable.
bool CheckFunctionCanUse(std::string_view funcCode);
// The rights filter's result: the function codes the operator may run.
void SetFunctionRights(const std::set<std::string>& funcCodes);
// Back to "before any filter ran".
void ClearFunctionRights();
bool FunctionRightsSet();

// ---- pictures ----
// The full path of a picture: name as it is when absolute, else under folder (a relative
// folder under the installation), else under the installation folder; the first of these
// that exists as a file (names resolved with the platform's path rules). "" when none.
std::string GetExistsFullImagePath(std::string_view folder, std::string_view name);

// ---- messages to the main window ----
// A plain message to the main window (GetMainFrameHandle()); 0 when it does not exist.
win::LRESULT DLLSendMsg(int number, win::WPARAM wParam = 0, win::LPARAM lParam = 0);

// The main-thread call: the message number, and what a procedure receives.
inline constexpr int kMainThreadProcMsg = 1366;
using TMainThreadProc = std::function<std::intptr_t(const std::vector<std::string>& args, int highIndex)>;
// Runs proc(args, args.size() - 1) on the main thread and answers its result: a direct call
// on the main thread; from another thread message 1366 to the main window (or, while there
// is none or it does not take the message, to the core library's own window), waiting for
// the result. An exception of the procedure is logged and answers 0.
std::intptr_t DLLRunMainThreadProc(const TMainThreadProc& proc, const std::vector<std::string>& args);
// The main window's handling of message 1366 (wParam, lParam as it received them): runs
// the procedure and answers its result.
win::LRESULT HandleMainThreadProcMsg(win::WPARAM wParam, win::LPARAM lParam);

// ---- numbered questions ----
inline constexpr int kMsgAnswerYes = 6;
inline constexpr int kMsgAnswerNo = 3;
// The numbered message (GetMsg) as a yes/no question: kMsgAnswerYes or kMsgAnswerNo (also
// when no presenter answers).
int InforMsgQuestion(int number, std::string_view fields = {}, int flag = 1);

// ---- the USB key ----
// The portal never runs on the USB key's fourth-generation device here: false (unless a test
// switched the device on, SetQelvarDeviceForTests).
bool ISRunAtQelvar4();
// The USB key's certificate back-up: there is no key stack on this platform. Logged; the
// buffer is left empty; answers 0.
int WLXAppCABack(win::HWND window, std::string& buffer);
// The USB key's application store does not exist on this platform. WLXExistApp answers 0
// (the store lacks the package) and leaves the buffer; WLXAddApp answers 1 (failed).
int WLXExistApp(std::string_view productCode, std::string_view reserved, std::string& buffer);
int WLXAddApp(int reserved, void* callback, std::string_view params);
// The key device's own data backup (with the flag: the key's data). There is no key stack
// on this platform: logged, msg left empty, answers 0.
int ZevoDataBackup(bool keyData, std::string& msg);
// The key's repair tool: logged, the buffer left as it is, answers 0.
int WLXRunRepairTool(std::string& buffer);
// Ejecting the key (the buffer holds "ProcessName=<program>;"): there is no key stack on this
// platform. Logged; answers 0.
int WLXPullOut(std::intptr_t appHandle, std::string_view buffer);
// The key's removal monitor, which would call `onPulledOut` with a text when the key goes:
// no device can be watched here. Logged; nothing is registered; answers 1 (not started).
using TQelvarPulledOutProc = void (*)(const char* text);
int WLXUDiskMonit(std::intptr_t appHandle, TQelvarPulledOutProc onPulledOut, std::string& buffer);
// The key's data tool with the parameter text: logged, nothing shown; answers 0.
int WLXControlShow(std::intptr_t appHandle, win::HWND parent, std::string_view buffer);
// The key's database-manager parameters: none here (logged, "").
std::string GetInnerZevoDBMgrParams(int kind);

}  // namespace brantle
