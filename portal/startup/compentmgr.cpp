/*
 * Calls named exports of separately loaded libraries for the portal's start-up and login, handing
 * each a parameter text and reading its answer. Operations that report through a message describe
 * their call in a TCall and leave the rest to StandardCall: it loads the module on first use, runs
 * the export and turns a failure into message and log line. The others look up their export
 * themselves and end their errors in a log line or in silence. The base module's handle is shared
 * by both ways and stays loaded until the manager is destroyed.
 */
#include "startup/compentmgr.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/moduleabi.h"
#include "brantle/records.h"
#include "startup/commonfuncs.h"
#include "startup/framework.h"
#include "startup/mainblock.h"
#include "startup/paramstr.h"
#include "startup/textbuffer.h"
#include "startup/version.h"
#include "win/errors.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell {
namespace {

using TBufferProc = bool (*)(std::intptr_t appHandle, char** buffer);
using TBulletinProc = bool (*)(std::intptr_t appHandle, win::HWND bulletinWindow, char** buffer);
using TCheckCompanyProc = bool (*)(char* qyid, char* qysbh, char* qymc, char* params);
using TSyncAccountProc = int (*)(std::intptr_t appHandle, char** buffer);

constexpr std::size_t kCallBufferSize = brantle::kModuleTextBufferSize;  // 5,120 bytes
// Counts the terminator: TCallBuffer copies at most size - 1 bytes, so a 300-byte company name
// reaches the library as its first 254 bytes.
constexpr std::size_t kCompanyFieldSize = 255;
constexpr std::size_t kUpgradeBufferSize = 255;
constexpr int kUpgradePauseRounds = 800;
constexpr const char* kEmptyModuleMessage = "模块返回空错误信息";

// Where an operation's failure lines go.
enum class TLogTo { DebugLog, ErrorLog, OnlyFalseAnswer, Nothing };
// What a failed export with an empty "ResultMsgStr" leaves in msg.
enum class TEmptyRule { EmptyDetail, NoMessage, FixedText };
// Where the buffer goes after a successful call.
enum class TOutput { Unused, ReplaceParams };

// A buffer in the portal's allocator for a library that takes plain text pointers,
// released whatever happens.
struct TCallBuffer {
  char* data = nullptr;
  explicit TCallBuffer(std::size_t size, std::string_view input = {}) : data(VuskGetMem(size)) {
    // Throwing from the constructor skips the destructor, but nothing is held yet; buffers built
    // earlier in the same scope are still released.
    if (!data) throw std::bad_alloc();
    const std::size_t n = std::min(input.size(), size - 1);
    std::memcpy(data, input.data(), n);
  }
  ~TCallBuffer() { VuskFreeMem(data); }
  // Two copies would own one block and release it twice.
  TCallBuffer(const TCallBuffer&) = delete;
  TCallBuffer& operator=(const TCallBuffer&) = delete;
  // The search for the terminator stops at the block's size, so a text that fills the whole block
  // is not read past its end.
  std::string Text() const { return std::string(data, strnlen(data, VuskMemSize(data))); }
};

// The message argument: at most 255 bytes, not cut inside a UTF-8 sequence.
std::string MsgFields(std::string_view code, std::string_view label, std::string_view detail) {
  std::string s = brantle::JoinMsgFields({code, label, detail});
  if (s.size() > 255) {
    // The loop looks at the first byte that would be dropped. If byte 255 continues a 3-byte
    // character begun at 254, n steps back to 254, finds the lead byte there and the text is cut
    // to 254 bytes, without the split character.
    std::size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
  }
  return s;
}

// Rethrowing is the way to get at the type behind an exception_ptr; anything not derived from
// std::exception gets a fixed text.
std::string ExceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

// A zero handle gives null just like an absent export, so callers that need no distinction test
// only the result. The name is copied into a string because a string_view need not be
// zero-terminated.
void* ExportOf(std::uintptr_t module, std::string_view name) {
  if (module == 0) return nullptr;
  return reinterpret_cast<void*>(
      win::GetProcAddress(reinterpret_cast<win::HMODULE>(module), std::string(name).c_str()));
}

// Asked anew at every bulletin call, so the window may change in between; while no provider is
// set, the library receives 0 as the window.
std::function<win::HWND()> gBulletinWindow;
std::uintptr_t gQuillonModule = 0;  // the portal-modules library, loaded once, never freed
std::unique_ptr<TAppCompentMgr> gMgr;

}  // namespace

// Describes one export call for StandardCall. falseMessage applies only when the export itself
// answers false; load failures and exceptions have fixed message numbers. The views do not own
// their text, so they must outlive the call, as the literals used here do.
struct TAppCompentMgr::TCall {
  std::string_view exportName;
  std::string_view moduleCode;
  std::string_view label;
  TEmptyRule emptyRule;
  int falseMessage;  // 101009 or 101010
  TLogTo logTo;
  bool bulletin = false;       // the bulletin form (window between handle and buffer)
  bool swallowThrow = false;   // an exception answers false with msg empty
};

// Each release has its own try block: a failure with the bulletin library must not keep the base
// library loaded, and an exception leaving a destructor would end the process.
TAppCompentMgr::~TAppCompentMgr() {
  try {
    brantle::FreeModuleDll(bulletinModule_);
  } catch (...) {
  }
  bulletinModule_ = 0;
  try {
    brantle::FreeModuleDll(baseModule_);
  } catch (...) {
  }
  baseModule_ = 0;
}

// Returns a reference so that StandardCall can store a new handle through it. Every code other
// than the bulletin one maps to the base module, so a third module needs its own branch here and
// in PathOf.
std::uintptr_t& TAppCompentMgr::HandleOf(std::string_view code) {
  return code == kBulletinModuleCode ? bulletinModule_ : baseModule_;
}

std::string& TAppCompentMgr::PathOf(std::string_view code) {
  return code == kBulletinModuleCode ? bulletinPath_ : basePath_;
}

// Callers must test the results in order: found false means no enabled record, fileMissing means
// no usable file, and only then does a zero return mean that loading failed. path is set once a
// record is found, so messages can name it. The handle is not stored here; that is the caller's
// task.
std::uintptr_t TAppCompentMgr::LoadModule(std::string_view code, bool& found, bool& fileMissing, std::string& path) {
  found = false;
  fileMissing = false;
  const brantle::TSubAppInfo* app = brantle::FrameTables().gsMainFrameInfo;
  if (!app) return 0;
  const brantle::ModuleRec* rec = nullptr;
  // The first enabled record with the code wins; a disabled one counts as not installed.
  for (const auto& m : app->Modules)
    if (m && m->Enabled && m->ModuleCode == code) {
      rec = m.get();
      break;
    }
  if (!rec) return 0;
  found = true;
  path = brantle::GetAppPath() + app->RootPath.str() + rec->DllName.str();
  // The library must lie inside the installation folder, without a ".." element.
  const std::string file = PluginLibraryInInstallation(path) ? win::LibraryFileName(path) : std::string();
  // An empty name stands for a path refused by the check above and is reported like a missing
  // file.
  if (file.empty() || !win::FileExists(file)) {
    fileMissing = true;
    return 0;
  }
  return reinterpret_cast<std::uintptr_t>(win::LoadLibrary(file));
}

// Runs one export from loading to reporting. True also covers a module or export that is not
// there; called tells this apart from a real call. The caller's buffer changes only on success, so
// after a failure it still holds the input, while msg is cleared at the start and may stay empty
// even on false.
bool TAppCompentMgr::StandardCall(const TCall& c, std::string& buffer, std::string& msg, bool* called) {
  msg.clear();
  if (called) *called = false;
  std::string path;
  // falseAnswer is true only for an export that returned false. With OnlyFalseAnswer, load
  // failures and exceptions therefore reach the caller in msg but leave no line in the error log.
  auto log = [&](const std::string& line, bool falseAnswer) {
    switch (c.logTo) {
      case TLogTo::DebugLog:
        brantle::WriteDebugLog(line);
        break;
      case TLogTo::ErrorLog:
        brantle::Error(line, "0");
        break;
      case TLogTo::OnlyFalseAnswer:
        if (falseAnswer) brantle::Error(line, "0");
        break;
      case TLogTo::Nothing:
        break;
    }
  };
  try {
    std::uintptr_t& handle = HandleOf(c.moduleCode);
    std::uintptr_t module = handle;
    if (module == 0) {
      bool found = false, fileMissing = false;
      module = LoadModule(c.moduleCode, found, fileMissing, path);
      if (!found) return true;  // the module is not part of this installation
      if (fileMissing) {
        msg = brantle::GetMsg(101008, MsgFields("70017001", c.label, path));
        log(msg, false);
        return false;
      }
      if (module == 0) {
        msg = brantle::GetMsg(101010, MsgFields("70017004", c.label, path));
        // The log line adds the system's error text, which the message for the caller does not
        // carry.
        log("[70017004]系统启动装载业务组件时不成功：[" + path + "]\r\n[" + win::GetLastErrorText() + "]", false);
        return false;
      }
      // The base handle is kept as soon as loading succeeds, so later calls reuse it even if this
      // one fails. The bulletin handle is kept only when the export is absent or the call
      // succeeds; after a false answer or an exception the next call goes through LoadModule
      // again.
      if (c.moduleCode != kBulletinModuleCode) handle = module;
      PathOf(c.moduleCode) = path;
    } else {
      path = PathOf(c.moduleCode);
    }
    void* proc = ExportOf(module, c.exportName);
    if (c.exportName == "LoadSelectCompanyForm" || c.exportName == "LoadAdvSwitchCompanyForm")
      TraceStep("DLL " + std::string(c.exportName) + " ", false);
    if (!proc) {
      if (c.moduleCode == kBulletinModuleCode) handle = module;
      return true;  // the module does not offer this step
    }
    // Set before the call, so it is true even when the export throws or answers false.
    if (called) *called = true;
    // The export works on a copy, which is what keeps buffer unchanged on failure.
    std::string out = buffer;
    bool ok = false;
    try {
      // The cast must match the library's real signature, since nothing checks it at run time; the
      // bulletin form has the window as an extra middle argument.
      ok = CallWithTextBuffer(out, kCallBufferSize, [&](char** text) {
        if (!c.bulletin) return reinterpret_cast<TBufferProc>(proc)(brantle::GetModuleAppHandle(), text);
        const win::HWND window = gBulletinWindow ? gBulletinWindow() : 0;
        return reinterpret_cast<TBulletinProc>(proc)(brantle::GetModuleAppHandle(), window, text);
      });
    } catch (...) {
      if (c.swallowThrow) return false;
      msg = brantle::GetMsg(101010, MsgFields("70017003", c.label, path));
      log("[70017003]系统启动调用业务组件时不成功：[" + path + "]\r\n[" + ExceptionText(std::current_exception()) +
              "]",
          false);
      return false;
    }
    if (!ok) {
      const std::string reason = ReadParamValue(out, "ResultMsgStr");
      if (reason.empty()) {
        // Reached only when the module gave no reason. NoMessage returns before the log call, so a
        // login form that answers false without a reason leaves neither message nor log line; the
        // other two rules still build a message and log it as logTo says.
        switch (c.emptyRule) {
          case TEmptyRule::NoMessage:
            return false;
          case TEmptyRule::FixedText:
            msg = brantle::GetMsg(c.falseMessage, MsgFields("70017002", c.label, kEmptyModuleMessage));
            break;
          case TEmptyRule::EmptyDetail:
            msg = brantle::GetMsg(c.falseMessage, MsgFields("70017002", c.label, ""));
            break;
        }
      } else {
        msg = brantle::GetMsg(c.falseMessage, MsgFields("70017002", c.label, reason));
      }
      log(msg, true);
      return false;
    }
    buffer = out;
    if (c.moduleCode == kBulletinModuleCode) handle = module;
    return true;
  } catch (const std::exception& e) {
    // Catches what fails around the call, such as building a path or a message. The caller gets
    // false, and msg keeps whatever it held at that moment.
    brantle::WriteDebugLog("[TAppCompentMgr." + std::string(c.exportName) + "]" + e.what());
    return false;
  } catch (...) {
    return false;
  }
}

bool TAppCompentMgr::InitSubModelParameter(std::string& msg) {
  // Starts empty and is dropped afterwards: the module gets no input text, and only the result and
  // msg come back.
  std::string buffer;
  return StandardCall({"InitSubModelParameter", kBaseModuleCode, "初始化参数", TEmptyRule::EmptyDetail, 101009,
                       TLogTo::DebugLog},
                      buffer, msg);
}

bool TAppCompentMgr::ReInitAppNetConfig(std::string& msg) {
  std::string buffer;
  return StandardCall({"ReInitAppNetConfig", kBaseModuleCode, "初始化网络参数", TEmptyRule::EmptyDetail, 101009,
                       TLogTo::DebugLog},
                      buffer, msg);
}

bool TAppCompentMgr::UpdateZevoData(std::string& msg) {
  std::string buffer;
  return StandardCall(
      {"UpdateZevoData", kBaseModuleCode, "数据库升级", TEmptyRule::EmptyDetail, 101009, TLogTo::DebugLog}, buffer,
      msg);
}

bool TAppCompentMgr::LoadLoginForm(std::string& params, std::string& msg) {
  return StandardCall(
      {"LoadLoginForm", kBaseModuleCode, "用户登录向导", TEmptyRule::NoMessage, 101010, TLogTo::ErrorLog}, params,
      msg);
}

bool TAppCompentMgr::InitGlobalUserInfo(std::string& params, std::string& msg) {
  return StandardCall(
      {"InitGlobalUserInfo", kBaseModuleCode, "用户信息设置", TEmptyRule::FixedText, 101010, TLogTo::ErrorLog},
      params, msg);
}

// advSwitch changes only the export name. A base module without the chosen export gives true with
// params unchanged.
bool TAppCompentMgr::LoadSelectCompanyForm(std::string& params, std::string& msg, bool advSwitch) {
  return StandardCall({advSwitch ? "LoadAdvSwitchCompanyForm" : "LoadSelectCompanyForm", kBaseModuleCode,
                       "用户选择企业", TEmptyRule::NoMessage, 101010, TLogTo::ErrorLog},
                      params, msg);
}

bool TAppCompentMgr::InitGlobalCompanyInfo(std::string& params, std::string& msg) {
  return StandardCall(
      {"InitGlobalCompanyInfo", kBaseModuleCode, "设置企业信息", TEmptyRule::FixedText, 101010, TLogTo::ErrorLog},
      params, msg);
}

bool TAppCompentMgr::FilterCompanyAuthrz(std::string& params, std::string& msg) {
  return StandardCall({"FilterCompanyAuthrz", kBaseModuleCode, "设置企业信息", TEmptyRule::FixedText, 101010,
                       TLogTo::OnlyFalseAnswer},
                      params, msg);
}

// With Nothing as log target, a refusal or failed call is reported through msg alone.
bool TAppCompentMgr::FilterUserAuthrz(std::string& params, std::string& msg) {
  return StandardCall(
      {"FilterUserAuthrz", kBaseModuleCode, "用户权限设置", TEmptyRule::FixedText, 101010, TLogTo::Nothing},
      params, msg);
}

// Overload for callers whose parameters must stay as they are. The copy is not const, so the inner
// call picks the writing overload instead of calling itself again; the module's output ends with
// the copy.
bool TAppCompentMgr::FilterCompanyAuthrz(const std::string& params, std::string& msg) {
  std::string copy = params;
  return FilterCompanyAuthrz(copy, msg);
}

bool TAppCompentMgr::FilterUserAuthrz(const std::string& params, std::string& msg) {
  std::string copy = params;
  return FilterUserAuthrz(copy, msg);
}

// msg has two roles: the failure message on false, the module's output on true. Without the called
// flag, a missing module would hand the input back as if it were output; with it, msg stays empty.
bool TAppCompentMgr::LoadInitProc(std::string_view input, std::string& msg) {
  std::string buffer(input);
  bool called = false;
  if (!StandardCall({"LoadInitProc", kBaseModuleCode, "初始化向导", TEmptyRule::NoMessage, 101010,
                     TLogTo::ErrorLog},
                    buffer, msg, &called))
    return false;
  // On success the module's output is the caller's text.
  if (called) msg = buffer;
  return true;
}

// The failure text goes no further than the error log, because msg is cleared whatever the
// outcome; callers can rely only on the result.
bool TAppCompentMgr::GatherCustomJSNoUsedFuncodes(std::string& msg) {
  std::string buffer, failure;
  const bool ok = StandardCall({"GatherCustomJSNoUsedFuncodes", kBaseModuleCode, "用户信息设置",
                                TEmptyRule::FixedText, 101010, TLogTo::ErrorLog},
                               buffer, failure);
  msg.clear();
  return ok;
}

bool TAppCompentMgr::ImportBulletin(std::string& msg) {
  std::string buffer;
  // The export name must stay spelled exactly as here, as it is looked up literally. The two
  // closing flags select the bulletin form and make an exception answer false without message or
  // log line.
  return StandardCall({"ImportBulletinMeaage", kBulletinModuleCode, "公告", TEmptyRule::EmptyDetail, 101009,
                       TLogTo::ErrorLog, true, true},
                      buffer, msg);
}

bool TAppCompentMgr::PopupBulletin(bool newRecordsOnly, std::string& msg) {
  std::string buffer = newRecordsOnly ? SetParamValue("", "RecNew", "1") : std::string();
  return StandardCall({"PopupBulletin", kBulletinModuleCode, "公告", TEmptyRule::EmptyDetail, 101009,
                       TLogTo::ErrorLog, true, true},
                      buffer, msg);
}

// Unlike StandardCall, a missing library or export answers false here, with the reason in the log.
// Once the export has returned, params takes the library's text whether the answer was true or
// false.
bool TAppCompentMgr::CheckCompanyOnLogin(std::string_view qyid, std::string_view qysbh, std::string_view qymc,
                                         std::string& params) {
  const std::string path = brantle::GetAppPath() + "Modules\\Quillon.dll";
  const std::string file = win::LibraryFileName(path);
  const std::string inParams = params;
  try {
    // The handle belongs to the process, not to the manager, so it outlives FreeAppCompentMgr;
    // after the first success the file check and loading are skipped.
    if (gQuillonModule == 0) {
      if (!win::FileExists(file)) {
        brantle::WriteLog("文件[" + file + "]未找到，加载DLL 失败");
        return false;
      }
      gQuillonModule = reinterpret_cast<std::uintptr_t>(win::LoadLibrary(file));
      if (gQuillonModule == 0) {
        brantle::WriteLog("装载DLL[" + file + "] 出现异常，请检查，LastErr:" + std::to_string(win::GetLastError()));
        return false;
      }
    }
    auto proc = reinterpret_cast<TCheckCompanyProc>(ExportOf(gQuillonModule, "LoadCheckCompanyOnLoginEx"));
    if (!proc) {
      brantle::WriteLog("DLL[" + file + "] 未找到相关的导出方法[LoadCheckCompanyOnLoginEx]");
      return false;
    }
    // The export takes writable pointers, so all four texts go in as copies; only the parameter
    // buffer is read back.
    TCallBuffer id(kCompanyFieldSize, qyid), sbh(kCompanyFieldSize, qysbh), mc(kCompanyFieldSize, qymc);
    TCallBuffer p(kCallBufferSize, params);
    const bool ok = proc(id.data, sbh.data, mc.data, p.data);
    params = p.Text();
    return ok;
  } catch (...) {
    // The line contains the login parameters as they were sent, so the whole text passes through
    // MaskSecrets before it is written.
    brantle::WriteLog(brantle::MaskSecrets("执行 LoadCheckCompanyOnLoginEx 方法出现错误,请检查[qyid:" +
                                           std::string(qyid) + ",qysbh:" + std::string(qysbh) +
                                           ",qymc:" + std::string(qymc) + ",params:" + inParams +
                                           ",err:" + ExceptionText(std::current_exception()) + "]"));
    return false;
  }
}

// Acts only on "AsyncResponseCode" 7 with both identifiers present. The second check runs on a
// copy marked "IsAsyncCall" 0; its result and any text the library returns are dropped, so params
// stays as it was.
void TAppCompentMgr::RecheckOnAsyncResponse(std::string_view qyid, std::string_view qysbh, std::string& params,
                                            std::string_view qymc) {
  if (ReadParamValue(params, "AsyncResponseCode") != "7") return;
  std::string copy = SetParamValue(params, "IsAsyncCall", "0");
  if (!qyid.empty() && !qysbh.empty()) CheckCompanyOnLogin(qyid, qysbh, qymc, copy);
}

// Loads the base module if needed and stores it for StandardCall as well. Any load failure shows
// only as null, and the handle stays 0, so the next call tries again.
void* TAppCompentMgr::SilentBaseExport(std::string_view name) {
  if (baseModule_ == 0) {
    bool found = false, missing = false;
    std::string path;
    baseModule_ = LoadModule(kBaseModuleCode, found, missing, path);
    if (baseModule_ != 0) basePath_ = path;
  }
  return ExportOf(baseModule_, name);
}

void TAppCompentMgr::CheckUpgradeOnLogin() {
  try {
    // The pause comes before the module is even looked up, so it is spent also when the export
    // turns out to be absent.
    PauseWithMessages(kUpgradePauseRounds);
    auto proc = reinterpret_cast<TBufferProc>(SilentBaseExport("CheckUpgradeOnLogin"));
    if (!proc) return;
    std::string text;
    CallWithTextBuffer(text, kUpgradeBufferSize, [&](char** p) { return proc(brantle::GetModuleAppHandle(), p); });
  } catch (...) {
  }
}

// Shares the base handle but logs a missing record, file or export; a library that is there but
// fails to load ends the call without a line.
void TAppCompentMgr::LoadDefaultAutoBakSetting() {
  try {
    std::uintptr_t module = baseModule_;
    std::string path;
    if (module == 0) {
      bool found = false, missing = false;
      module = LoadModule(kBaseModuleCode, found, missing, path);
      if (!found) {
        brantle::WriteLog("未定义模块代码[" + std::string(kBaseModuleCode) + "]的组件库");
        return;
      }
      if (missing) {
        brantle::WriteLog("未找到数据库备份还原组件[" + path + "]，请检查。");
        return;
      }
      if (module == 0) return;
      // Stored before the export is looked up, so the destructor releases the library even when
      // the export is missing.
      baseModule_ = module;
      basePath_ = path;
    } else {
      path = basePath_;
    }
    auto proc = reinterpret_cast<TBufferProc>(ExportOf(module, "DBSavRestoreDefaultSetting"));
    if (!proc) {
      brantle::WriteLog("未找到数据库备份还原组件[" + path + "] 中定义的方法[DBSavRestoreDefaultSetting] 请检查。");
      return;
    }
    std::string text;
    CallWithTextBuffer(text, kCallBufferSize, [&](char** p) { return proc(brantle::GetModuleAppHandle(), p); });
  } catch (...) {
  }
}

void TAppCompentMgr::DoSyncHZPersonAccount() {
  try {
    auto proc = reinterpret_cast<TSyncAccountProc>(SilentBaseExport("SyncHZPersonAccount"));
    if (!proc) return;
    std::string text;
    const int ret =
        CallWithTextBuffer(text, kCallBufferSize, [&](char** p) { return proc(brantle::GetModuleAppHandle(), p); });
    // The export's number is only logged, next to its "ResultMsgStr"; without the export nothing
    // is written.
    brantle::WriteLog("call SyncHZPersonAccount iRet:" + std::to_string(ret) +
                      ",aRetVO:" + ReadParamValue(text, "ResultMsgStr"));
  } catch (...) {
  }
}

int TAppCompentMgr::GetAppVerType(std::string_view appPath) {
  return GetFrameInnerVer(std::string(appPath).c_str());
}

// Creates the manager on first use. The test and the creation take no lock, so callers have to
// stay on one thread.
TAppCompentMgr& GetAppCompentMgr() {
  if (!gMgr) gMgr = std::make_unique<TAppCompentMgr>();
  return *gMgr;
}

// Destroying the manager also releases its two libraries, so no reference to it and no pointer
// into them may be used afterwards; the next GetAppCompentMgr starts with a new one.
void FreeAppCompentMgr() { gMgr.reset(); }

void SetBulletinWindowProvider(std::function<win::HWND()> provider) { gBulletinWindow = std::move(provider); }

// Alternates company selection and login until a company is chosen or a way back to the login is
// closed. Example: selection answers false, the login form succeeds and replaces params, and
// selection runs again with the new values.
bool FrameLoadSelectCompany(std::string& params, std::string& msg) {
  TAppCompentMgr& mgr = GetAppCompentMgr();
  for (;;) {
    // Read again in every round, because a successful login form may have replaced params.
    const bool ignoreLogin = ReadParamValue(params, "pamIgnorelogin") == "1";
    if (mgr.LoadSelectCompanyForm(params, msg, false)) return true;
    if (ignoreLogin) return false;
    if (brantle::GetSysConfigParam("SysCofig", "HideLoginForm", "") == "1") return false;
    // A failed login ends the loop with the login form's message in msg, in place of the one from
    // the selection.
    if (!mgr.LoadLoginForm(params, msg)) return false;
  }
}

}  // namespace corvell
