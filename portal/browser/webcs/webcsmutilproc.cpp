/*
 * Connects portal windows to the browser library: it loads the library, starts its child process,
 * places web controls and runs the library functions that pages ask for. A new TWebCSShowMgr
 * registers itself under a number and calls initWebCS, which must succeed before OpenWebCS can
 * create a control. The control carries that number, and its events return through EventProc,
 * which looks the manager up and hands over to OnWebEvent. Function calls go on to the
 * TWebCSMutilProc instance, directly or through the thread pool. One mutex guards the table of
 * managers, another the instance's interface, error text and loaded libraries.
 */
#include "browser/webcs/webcsmutilproc.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "brantle/log.h"
#include "browser/webcs/webcsconfig.h"
#include "startup/asynccalls.h"
#include "win/paths.h"

namespace corvell::webcs {
namespace {

void Log(const std::string& text) { brantle::WriteDebugLog(text); }

// Measures first, then writes into a string of that length. Patterns with two placeholders can
// leave out c, because printf ignores surplus arguments.
std::string Format(const char* pattern, const std::string& a, const std::string& b, const std::string& c = {}) {
  const int n = std::snprintf(nullptr, 0, pattern, a.c_str(), b.c_str(), c.c_str());
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::snprintf(out.data(), out.size() + 1, pattern, a.c_str(), b.c_str(), c.c_str());
  return out;
}

std::string HalvaneFile() { return win::InstallDir() + "Halvane.so"; }

struct TLibraryState {
  std::once_flag once;
  sorrel::Ref<IMutiProcCefInf> inf;
};

TLibraryState& LibraryState() {
  static TLibraryState* state = new TLibraryState;  // kept until the process ends
  return *state;
}

// The managers whose windows are open, by the number their events carry.
std::mutex g_managersMutex;
std::map<int, TWebCSShowMgr*> g_managers;
// Incremented before use, so numbers start at 1. They are not handed out again, which keeps a late
// event of a closed window from reaching a newer one.
int g_lastManagerId = 0;

}  // namespace

sorrel::Ref<IMutiProcCefInf> GetMutiProcCefInf() {
  TLibraryState& s = LibraryState();
  // An early return counts as done: after a missing file or export, later calls get null without
  // another attempt. Threads arriving during the first call wait until it has finished.
  std::call_once(s.once, [&s] {
    const std::string file = HalvaneFile();
    if (!win::FileExists(file)) return;
    win::HMODULE h = win::LoadLibrary(file);
    if (!h) {
      Log("GetMutiProcCefInf: " + file + " " + win::GetLastErrorText());
      return;
    }
    auto proc = reinterpret_cast<TGetMutiProcCefInfProc>(win::GetProcAddress(h, kGetMutiProcCefInfExport));
    if (!proc) {
      Log("GetMutiProcCefInf: " + file + " has no export " + kGetMutiProcCefInfExport);
      return;
    }
    IMutiProcCefInf* p = nullptr;
    if (proc(&p) && p) s.inf = sorrel::Ref<IMutiProcCefInf>::Adopt(p);
  });
  return s.inf;
}

// ---------------------------------------------------------------- TWebCSMutilProc

TWebCSMutilProc& TWebCSMutilProc::Instance() {
  static TWebCSMutilProc* instance = new TWebCSMutilProc;  // used by pool threads up to the end
  return *instance;
}

// Returns a copy, as another thread may replace the text once the lock is released.
std::string TWebCSMutilProc::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

bool TWebCSMutilProc::HasInterface() const { return static_cast<bool>(Interface()); }

void TWebCSMutilProc::SetLastError(std::string text) {
  std::lock_guard lock(mutex_);
  lastError_ = std::move(text);
}

// The caller gets its own reference and works with it outside the lock; an initWebCS that fails
// meanwhile clears inf_ but not the caller's copy.
sorrel::Ref<IMutiProcCefInf> TWebCSMutilProc::Interface() const {
  std::lock_guard lock(mutex_);
  return inf_;
}

// Stores the interface, starts the child and asks at once whether it runs. On failure inf_ is
// cleared again, which makes OpenMutilWebCS cancel; the library itself stays loaded, so the next
// window's manager makes a new attempt.
bool TWebCSMutilProc::initWebCS() {
  Log("begin TWebCSMutilProc.initWebCS ");
  bool ok = false;
  try {
    sorrel::Ref<IMutiProcCefInf> inf = GetMutiProcCefInf();
    if (!inf) throw std::runtime_error(HalvaneFile() + " or its export GetMutiProcCefInf was not found");
    {
      // Held only for the assignment, so that other threads can read the interface while the child
      // is starting.
      std::lock_guard lock(mutex_);
      inf_ = inf;
    }
    const TStartConfig config = CurrentStartConfig();
    Log("TWebCSMutilProc.initWebCS StartChild:" + StartConfigLogText(config));
    inf->StartChild(nullptr, "AppFrameWork", BuildStartConfig(config).c_str());
    if (inf->IsStarted()) {
      Log("启动WebCS子进程成功");
      ok = true;
    } else {
      SetLastError("启动WebCS子进程失败！");
      Log("启动WebCS子进程失败！");
      // Taken after SetLastError, which locks the same non-recursive mutex itself; the other order
      // would deadlock.
      std::lock_guard lock(mutex_);
      inf_.Reset();
    }
  } catch (const std::exception& e) {
    SetLastError(e.what());
    Log(std::string("TWebCSMutilProc.initWebCS err :") + e.what());
    std::lock_guard lock(mutex_);
    inf_.Reset();
  }
  Log("end TWebCSMutilProc.initWebCS");
  return ok;
}

bool TWebCSMutilProc::OpenMutilWebCS(QWidget* parent, const std::string& url, const std::string& params,
                                     TWebEvent event) {
  (void)params;
  Log("begin TWebCSMutilProc.OpenMutilWebCS  ");
  bool ok = false;
  try {
    // Null here means that the last initWebCS failed or none has run; the answer is then false,
    // without an exception.
    sorrel::Ref<IMutiProcCefInf> inf = Interface();
    if (!inf) {
      Log("FMutiProcInf is Null  and  OpenMutilWebCS Cancel!");
    } else {
      Log("begin TWebCSMutilProc.IncWebControl  ");
      auto control = sorrel::Ref<IInterface>::Adopt(inf->IncWebControl(parent, this, 0, 0, event, 0));
      Log("end TWebCSMutilProc.IncWebControl  ");
      if (!control) {
        SetLastError("OpenWebCS-->IncWebControl 返回值为nil,请检查！");
        Log("OpenWebCS-->IncWebControl 返回值为nil,请检查！");
      } else {
        // The address is set through a second interface of the same control. A control without it
        // counts as a failure, and the page is not opened.
        sorrel::Ref<IMutiProcWebControl> web = sorrel::QueryAs<IMutiProcWebControl>(control.get());
        if (!web) throw std::runtime_error("the web control has no address interface");
        Log("begin TWebCSMutilProc.IncWebControl  set url:" + url);
        web->SetUrl(url);
        Log("end  TWebCSMutilProc.IncWebControl  set url:" + url);
        ok = true;
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("TWebCSMutilProc.OpenMutilWebCS err :") + e.what());
    ok = false;
  }
  Log("end TWebCSMutilProc.OpenMutilWebCS  ");
  return ok;
}

// Runs in stages: allow-list, library, export, call. Each failure is logged and returns false with
// result left untouched. It may run on a pool thread or on the thread delivering the event.
bool TWebCSMutilProc::CallDllFun(const std::string& funcSpec, IAppContext* context, std::string& result) {
  // Only the listed functions of libraries in the program folder run: a page chooses the
  // name, so anything else is refused before a library is loaded.
  const std::string refusal = RefusalOf(funcSpec, WebCSFunctionsSetting());
  if (!refusal.empty()) {
    Log("CallDllFun refused [" + funcSpec + "]: " + refusal);
    return false;
  }
  // Dereferenced without a test, so RefusalOf has to turn away every text that ParseFuncSpec
  // cannot split. "Demo.Run" leads to Demo.so in the program folder and its export Run.
  const TFuncSpec spec = *ParseFuncSpec(funcSpec);
  const std::string path = win::InstallDir() + spec.library + ".so";
  win::HMODULE h = nullptr;
  {
    // Lookup and loading share one lock, so two threads asking for the same library add a single
    // entry. A failed load is not remembered and is tried again at the next call. The lock ends
    // before the export runs, so a slow function does not hold up other calls.
    std::lock_guard lock(mutex_);
    auto it = libraries_.find(path);
    if (it != libraries_.end()) {
      h = it->second;
    } else {
      h = win::FileExists(path) ? win::LoadLibrary(path) : nullptr;
      if (h) libraries_.emplace(path, h);
    }
  }
  if (!h) {
    Log("CallDllFun  DLL[" + path + "] load failed: " + (win::FileExists(path) ? win::GetLastErrorText() : "not found"));
    return false;
  }
  using TExport = bool (*)(IAppContext*);
  auto fn = reinterpret_cast<TExport>(win::GetProcAddress(h, spec.exportName.c_str()));
  if (!fn) {
    Log(Format("CallDllFun  DLL[%s]中未找到导出方法[%s]，请检查文件是否正确！", path, spec.exportName));
    return false;
  }
  bool answer = false;
  try {
    answer = fn(context);
  } catch (const std::exception& e) {
    Log(Format("Warning CallDllFun，DLL[%s],方法[%s]执行后，返回失败！", path, spec.exportName) + " " + e.what());
    // Returns here because the line above already logged the failure with its message; an
    // exception of another type becomes a false answer and is logged below.
    return false;
  } catch (...) {
    answer = false;
  }
  if (!answer) {
    Log(Format("Warning CallDllFun，DLL[%s],方法[%s]执行后，返回失败！", path, spec.exportName));
    return false;
  }
  sorrel::Ref<IAppValues> r = context ? context->Result() : sorrel::Ref<IAppValues>();
  result = r ? r->ResultText() : std::string();
  Log(Format(" CallDllFun OK !DLL[%s],方法[%s]执行后，返回值:[%s]！", path, spec.exportName, result));
  return true;
}

int TWebCSMutilProc::AsyncCallDllFunEvent(TCallFuncParams* params) {
  // Takes ownership first, so the record and its context are freed on every path.
  std::unique_ptr<TCallFuncParams> owned(params);
  const std::string tid = std::to_string(static_cast<long long>(::gettid()));
  Log("begin TWebCSMutilProc.AsyncCallDllFunEvent threadId:" + tid);
  // Stays -1 when the call is refused or the function answers false; nothing is sent to the page
  // then.
  int r = -1;
  try {
    std::string result;
    if (owned && owned->context && CallDllFun(owned->funcSpec, owned->context.get(), result)) {
      sorrel::Ref<IMutiProcCefInf> inf = Interface();
      // A failed start for another window may have cleared the stored interface while this call
      // was waiting; the library's own one still supplies the sender.
      if (!inf) inf = GetMutiProcCefInf();
      sorrel::Ref<IWebCSResultSender> sender = inf ? inf->GetResultSender() : sorrel::Ref<IWebCSResultSender>();
      if (!sender) throw std::runtime_error("no result sender");
      sender->SendResult(owned->context->SecondId(), owned->context->FirstId(), result);
      r = 0;
    }
  } catch (const std::exception& e) {
    Log(std::string("TWebCSMutilProc.AsyncCallDllFunEvent err :") + e.what());
    r = -1;
  }
  owned.reset();
  Log("end TWebCSMutilProc.AsyncCallDllFunEvent threadId:" + tid);
  return r;
}

void TWebCSMutilProc::QueueAsyncCall(std::string funcSpec, sorrel::Ref<IAppContext> context) {
  // The bare pointer passes ownership to the queued job. The job must run exactly once: without a
  // run the record is not freed, and a second run would free it twice.
  auto* p = new TCallFuncParams{std::move(funcSpec), std::move(context)};
  GetAsyncCallsHelper().Run([p] { TWebCSMutilProc::Instance().AsyncCallDllFunEvent(p); });
}

// ---------------------------------------------------------------- TWebCSShowMgr

TWebCSShowMgr::TWebCSShowMgr() {
  {
    std::lock_guard lock(g_managersMutex);
    id_ = ++g_lastManagerId;
    g_managers[id_] = this;
  }
  // The answer is not checked here; after a failure OpenWebCS returns false instead.
  TWebCSMutilProc::Instance().initWebCS();
}

TWebCSShowMgr::~TWebCSShowMgr() {
  std::lock_guard lock(g_managersMutex);
  g_managers.erase(id_);
}

// The data pointer carries the manager's number, not its address: manager 3 travels as the pointer
// value 3, and if it is gone the lookup finds nothing. The lock is released before the event is
// handled, because a handler that creates or destroys a manager needs it too. No exception may
// leave this function, as noexcept would end the process.
void TWebCSShowMgr::EventProc(void* data, IAppContext* context, const char* dataText, int eventType) noexcept {
  TWebCSShowMgr* mgr = nullptr;
  {
    std::lock_guard lock(g_managersMutex);
    auto it = g_managers.find(static_cast<int>(reinterpret_cast<intptr_t>(data)));
    if (it != g_managers.end()) mgr = it->second;
  }
  if (!mgr) return;  // the window is gone
  try {
    mgr->OnWebEvent(context, dataText ? dataText : "", eventType);
  } catch (...) {
  }
}

bool TWebCSShowMgr::OpenWebCS(QWidget* parent, const std::string& url, const std::string& params) {
  Log("begin TWebCSShowMgr.OpenWebCS ");
  bool ok = false;
  try {
    ok = TWebCSMutilProc::Instance().OpenMutilWebCS(
        parent, url, params, TWebEvent{&TWebCSShowMgr::EventProc, reinterpret_cast<void*>(static_cast<intptr_t>(id_))});
  } catch (const std::exception& e) {
    Log(std::string("TWebCSShowMgr.OpenWebCS err :") + e.what());
    ok = false;
  }
  Log("end TWebCSShowMgr.OpenWebCS ");
  return ok;
}

// Routes an event by its number. For 9 and 10 the data text names the function to call; unlisted
// numbers are only logged. Parameter texts pass through MaskSecrets before they reach the log.
void TWebCSShowMgr::OnWebEvent(IAppContext* context, const std::string& data, int eventType) {
  const std::string head = "[" + data + "][" + std::to_string(eventType) + "]";
  try {
    sorrel::Ref<IAppValues> params = context ? context->Params() : sorrel::Ref<IAppValues>();
    Log("begin OnWebEvent Recive " + head + (context ? context->Name() : std::string()) + "  " +
        brantle::MaskSecrets(params ? params->AllText() : std::string()));
    switch (eventType) {
      case 1:
        if (onTitleChanged) onTitleChanged(params ? params->GetValue("Text") : std::string());
        break;
      case 3:
        if (onLoaded) onLoaded();
        break;
      case 8:
        if (onCloseRequested) onCloseRequested();
        break;
      case 9:
        // Returns at once. The reference stored in the queued record lets the pool thread use the
        // context after this event has ended.
        if (context) TWebCSMutilProc::Instance().QueueAsyncCall(data, sorrel::Ref<IAppContext>(context));
        break;
      case 10: {
        std::string result;
        // Runs the function on the current thread, so the result is in the context before the
        // event returns to the library. On failure the result text is not set.
        if (context && TWebCSMutilProc::Instance().CallDllFun(data, context, result)) {
          if (sorrel::Ref<IAppValues> r = context->Result()) r->SetResultText(result);
        }
        break;
      }
      default:
        break;
    }
  } catch (const std::exception& e) {
    Log(std::string("OnWebEvent Exception :") + e.what());
  }
  Log("end  OnWebEvent Recive " + head);
}

}  // namespace corvell::webcs
