/*
 * Gathers services that modules call on the main frame: function rights, picture lookup, message
 * sending, calls moved to the main thread, and the USB-key functions. Rights are one optional set
 * behind a mutex, filled by SetFunctionRights and read by CheckFunctionCanUse. A main-thread call
 * travels as the address of a TMainThreadCall in lParam; the window that receives it hands it to
 * HandleMainThreadProcMsg, which runs it and leaves the result in the record.
 */
#include "brantle/mainframeglobals.h"

#include <mutex>
#include <optional>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "win/paths.h"
#include "win/text.h"

namespace brantle {
namespace {

// ---- rights ----
std::mutex gRightsMutex;
std::optional<std::set<std::string>> gRights;  // upper-case codes; none before a filter ran

// Changes only a to z, so the comparison of codes does not depend on the locale.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ---- pictures ----
bool IsAbsoluteName(std::string_view name) {
  // Windows forms count as absolute too: a leading backslash, or a colon in second place as in
  // "C:\pic.png".
  return (!name.empty() && (name.front() == '/' || name.front() == '\\')) ||
         (name.size() >= 2 && name[1] == ':');
}

std::string ExistingFile(const std::string& path) { return win::FileExists(path) ? path : std::string(); }

// ---- the main-thread call ----
constexpr std::uint32_t kCallMark = 0x4D545043;  // tells a call record from a stray lParam

// Lives on the stack of DLLRunMainThreadProc and points at that caller's arguments, so it must not
// be used after that call returns.
struct TMainThreadCall {
  std::uint32_t mark = kCallMark;
  const TMainThreadProc* proc = nullptr;
  const std::vector<std::string>* args = nullptr;
  std::intptr_t result = 0;
  bool ran = false;
};

std::intptr_t RunCall(TMainThreadCall& call) {
  // Set before the procedure runs, so one that throws still counts as taken and is not sent a
  // second time to the other window.
  call.ran = true;
  try {
    // The second argument is the highest valid index, not the count: three arguments give 2, and
    // an empty list gives -1.
    call.result = (*call.proc)(*call.args, static_cast<int>(call.args->size()) - 1);
  } catch (const std::exception& e) {
    Error(std::string("DLLRunMainThreadProc err :") + e.what());
    call.result = 0;
  } catch (...) {
    Error("DLLRunMainThreadProc err :unknown exception");
    call.result = 0;
  }
  return call.result;
}

// The core library's own window for main-thread calls while the main window cannot take
// them (created once, lives for the run).
win::HWND OwnCallWindow() {
  static const win::HWND hwnd = win::AllocateHWnd(
      [](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
        if (msg == static_cast<win::UINT>(kMainThreadProcMsg)) return HandleMainThreadProcMsg(w, l);
        return win::DefWindowProc(h, msg, w, l);
      });
  return hwnd;
}

}  // namespace

bool SetUserConfigParam(std::string_view section, std::string_view key, std::string_view value) {
  const std::string file = UserConfigFile();
  // No user configuration file means nothing is stored and the caller gets false.
  if (file.empty()) return false;
  return WriteIniValueString(file, section, key, value);
}

// A code without a configuration node is refused even when no rights are set. After that, no set
// at all permits every known function, whereas an empty set permits none.
bool CheckFunctionCanUse(std::string_view funcCode) {
  const TFuncNode* node = GetFuncConfigHash(funcCode);
  if (!node) return false;
  std::lock_guard<std::mutex> lock(gRightsMutex);
  if (!gRights) return true;
  return gRights->count(UpperAscii(ConvertToFuncCode(funcCode))) != 0;
}

void SetFunctionRights(const std::set<std::string>& funcCodes) {
  std::set<std::string> upper;
  // Codes are normalised here exactly as in CheckFunctionCanUse; if one side changed alone,
  // lookups would miss. The new set is built before locking, so readers wait only for the move.
  for (const auto& c : funcCodes) upper.insert(UpperAscii(ConvertToFuncCode(c)));
  std::lock_guard<std::mutex> lock(gRightsMutex);
  gRights = std::move(upper);
}

void ClearFunctionRights() {
  std::lock_guard<std::mutex> lock(gRightsMutex);
  // This goes back to the state without a filter, where every configured function is allowed
  // again; storing an empty set would block them all.
  gRights.reset();
}

bool FunctionRightsSet() {
  std::lock_guard<std::mutex> lock(gRightsMutex);
  return gRights.has_value();
}

// Looks in the given folder first and then at the name resolved without it, returning the first
// file that exists or an empty text. An absolute name skips the folder.
std::string GetExistsFullImagePath(std::string_view folder, std::string_view name) {
  const std::string trimmed = win::Trim(name);
  if (trimmed.empty()) return {};
  if (IsAbsoluteName(trimmed)) return ExistingFile(win::NativePath(trimmed));
  if (!win::Trim(folder).empty()) {
    std::string base = win::NativePath(win::Trim(folder));
    // The base needs its closing slash before the name is resolved against it.
    if (!base.empty() && base.back() != '/') base += '/';
    std::string found = ExistingFile(win::NativePath(trimmed, base));
    if (!found.empty()) return found;
  }
  return ExistingFile(win::NativePath(trimmed));
}

win::LRESULT DLLSendMsg(int number, win::WPARAM wParam, win::LPARAM lParam) {
  const win::HWND target = GetMainFrameHandle();
  if (target == 0) return 0;
  return win::SendMessage(target, static_cast<win::UINT>(number), wParam, lParam);
}

// Runs proc directly when already on the GUI thread, since no message is needed there. Otherwise
// it offers the record to the main window and, if that did not take it, to the library's own
// window. A result of 0 can mean an empty proc, an exception, a call nobody took, or a real 0.
std::intptr_t DLLRunMainThreadProc(const TMainThreadProc& proc, const std::vector<std::string>& args) {
  if (!proc) return 0;
  TMainThreadCall call;
  call.proc = &proc;
  call.args = &args;
  if (win::IsGuiThread()) return RunCall(call);
  const auto lParam = reinterpret_cast<win::LPARAM>(&call);
  const win::HWND mainFrame = GetMainFrameHandle();
  // The record is on this stack, so the call depends on SendMessage returning only after the
  // handler is done; a posted message would leave a dangling pointer.
  if (mainFrame != 0) win::SendMessage(mainFrame, static_cast<win::UINT>(kMainThreadProcMsg), 0, lParam);
  // ran, not the result, tells whether the main window took the call, because 0 is also a valid
  // result.
  if (!call.ran) win::SendMessage(OwnCallWindow(), static_cast<win::UINT>(kMainThreadProcMsg), 0, lParam);
  if (!call.ran) WriteLog("DLLRunMainThreadProc: the main thread did not take the call");
  return call.result;
}

win::LRESULT HandleMainThreadProcMsg(win::WPARAM, win::LPARAM lParam) {
  auto* call = reinterpret_cast<TMainThreadCall*>(lParam);
  // The ran check makes a second delivery of the same record harmless: the procedure is not run
  // twice.
  if (!call || call->mark != kCallMark || !call->proc || !call->args || call->ran) return 0;
  return RunCall(*call);
}

int InforMsgQuestion(int number, std::string_view fields, int flag) {
  return ConfirmMsgBoxC(GetMsg(number, fields, flag)) ? kMsgAnswerYes : kMsgAnswerNo;
}

bool ISRunAtQelvar4() { return ISRunAtQelvar5(); }

int ZevoDataBackup(bool keyData, std::string& msg) {
  // Cleared so that the caller does not show a text left from an earlier call.
  msg.clear();
  WriteDebugLog(std::string("ZevoDataBackup(") + (keyData ? "1" : "0") + "): no USB key on this platform, nothing backed up");
  return 0;
}

int WLXRunRepairTool(std::string&) {
  WriteDebugLog("WLXRunRepairTool: no USB key on this platform, nothing repaired");
  return 0;
}

int WLXPullOut(std::intptr_t, std::string_view buffer) {
  WriteDebugLog("WLXPullOut(" + std::string(buffer) + "): no USB key on this platform, nothing ejected");
  return 0;
}

// Unlike the neighbouring calls that return 0, this one returns 1, and the callback is never
// invoked.
int WLXUDiskMonit(std::intptr_t, TQelvarPulledOutProc, std::string&) {
  WriteDebugLog("WLXUDiskMonit: no USB key on this platform, no monitor started");
  return 1;
}

int WLXControlShow(std::intptr_t, win::HWND, std::string_view buffer) {
  WriteDebugLog("WLXControlShow(" + std::string(buffer) + "): no USB key on this platform, nothing shown");
  return 0;
}

std::string GetInnerZevoDBMgrParams(int kind) {
  WriteDebugLog("GetInnerZevoDBMgrParams(" + std::to_string(kind) + "): no USB key on this platform");
  return {};
}

int WLXAppCABack(win::HWND, std::string& buffer) {
  buffer.clear();
  WriteDebugLog("WLXAppCABack: no USB key on this platform, nothing backed up");
  return 0;
}

int WLXExistApp(std::string_view, std::string_view, std::string&) { return 0; }

int WLXAddApp(int, void*, std::string_view) { return 1; }

}  // namespace brantle
