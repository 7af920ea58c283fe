// The function controller: module libraries of sub-applications, their named exports and
// the function codes run through them; the portal's buffer allocator; the company cache.
#include "brantle/funcctrl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include "brantle/datavo.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/moduleabi.h"
#include "brantle/params.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"

// ---- the buffer allocator ----
// Every live buffer is known with its capacity, so VuskMemSize answers 0 for a pointer the
// portal did not hand out and VuskFreeMem never frees a foreign one.

namespace {

// Maps the start address of each live buffer to its capacity; lock guards the map in all three
// functions below.
struct TBufferTable {
  std::mutex lock;
  std::unordered_map<const char*, std::size_t> live;
};

TBufferTable& Buffers() {
  static TBufferTable* table = new TBufferTable;  // lives until the process ends
  return *table;
}

}  // namespace

extern "C" char* VuskGetMem(std::size_t size) {
  // Capacity 0 means "unknown" in VuskMemSize, so an empty request still gets one byte and a real
  // entry.
  if (size == 0) size = 1;
  // The zero fill matters: TCallBuffer copies its text without a terminator and relies on the
  // bytes behind it being zero.
  char* p = static_cast<char*>(std::calloc(size, 1));
  if (!p) return nullptr;
  TBufferTable& t = Buffers();
  std::lock_guard<std::mutex> g(t.lock);
  t.live[p] = size;
  return p;
}

extern "C" std::size_t VuskMemSize(const char* buffer) {
  if (!buffer) return 0;
  TBufferTable& t = Buffers();
  std::lock_guard<std::mutex> g(t.lock);
  // Only the exact start address is found; a pointer into the middle of a buffer answers 0.
  auto it = t.live.find(buffer);
  return it == t.live.end() ? 0 : it->second;
}

extern "C" void VuskFreeMem(char* buffer) {
  if (!buffer) return;
  TBufferTable& t = Buffers();
  {
    std::lock_guard<std::mutex> g(t.lock);
    // The erase decides who frees: a second call with the same pointer finds no entry and returns.
    // The entry goes before the memory does, because once freed the address may be handed out
    // again to another thread, whose new entry must not be removed.
    if (t.live.erase(buffer) == 0) return;
  }
  std::free(buffer);
}

namespace brantle {

namespace {

// Controller state (main thread).
struct TControllerState {
  win::HWND executeParent = 0;
  std::intptr_t appHandle = 0;
};

TControllerState& State() {
  static TControllerState s;
  return s;
}

// A text buffer for one export call: at least `minimum` bytes and room for the text and
// its terminator. Read back with strnlen over the capacity, so a module that forgets the
// terminator cannot make the portal read past the buffer.
class TCallBuffer {
 public:
  TCallBuffer(std::string_view text, std::size_t minimum) {
    // With a minimum of 10, a 3-byte text gets 10 bytes and a 20-byte text gets 21.
    const std::size_t size = std::max(minimum, text.size() + 1);
    original_ = VuskGetMem(size);
    if (!original_) throw std::bad_alloc();
    std::memcpy(original_, text.data(), text.size());
    ptr_ = original_;
  }
  ~TCallBuffer() {
    // The module may have replaced the buffer with one of its own from VuskGetMem (and
    // may or may not have freed ours): free whichever is still live.
    if (ptr_ != original_) VuskFreeMem(ptr_);
    VuskFreeMem(original_);
  }
  // A copy would make two destructors responsible for the same pair of buffers.
  TCallBuffer(const TCallBuffer&) = delete;
  TCallBuffer& operator=(const TCallBuffer&) = delete;

  // Hands out the address of ptr_, so a module can write into the buffer or put another one in its
  // place; original_ remembers ours.
  char** slot() { return &ptr_; }
  std::string text() const {
    const std::size_t cap = VuskMemSize(ptr_);
    if (cap == 0) return {};  // nullptr or a buffer the portal did not allocate
    // The answer ends at the first zero byte, or at the capacity when there is none.
    return std::string(ptr_, strnlen(ptr_, cap));
  }

 private:
  char* original_ = nullptr;
  char* ptr_ = nullptr;
};

std::string MissingExportText(std::string_view name) { return "未找到导出方法[" + std::string(name) + "]"; }

// The export of a loaded module, nullptr when it lacks it (msg then says so).
void* FindExport(std::uintptr_t moduleHandle, std::string_view name, std::string& msg) {
  // The name is copied into a std::string because a string_view need not end in a zero byte, which
  // GetProcAddress expects. A zero handle skips the lookup and is reported like a missing export.
  void* proc = moduleHandle == 0 ? nullptr
                                 : win::GetProcAddress(reinterpret_cast<win::HMODULE>(moduleHandle),
                                                       std::string(name).c_str());
  if (!proc) msg = MissingExportText(name);
  return proc;
}

// Runs a call of a module export; an exception becomes false with its text in msg.
template <typename Fn>
bool Guarded(std::string& msg, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    msg = e.what();
  } catch (...) {
    msg = "模块方法执行异常";
  }
  return false;
}

// The text-buffer exports (init, company, free, free company).
bool CallTextExport(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName) {
  // No export name means the module has nothing to do at this step, which counts as success even
  // with a zero handle.
  if (exportName.empty()) return true;
  auto proc = reinterpret_cast<TModuleTextProc>(FindExport(moduleHandle, exportName, msg));
  if (!proc) return false;
  return Guarded(msg, [&] {
    // msg works in both directions: its text is what the module finds in the buffer, and the
    // module's answer replaces it whether the call succeeds or not.
    TCallBuffer text(msg, kModuleTextBufferSize);
    const bool ok = proc(State().appHandle, text.slot());
    msg = text.text();
    return ok;
  });
}

// Does not catch exceptions itself, so it has to run inside Guarded. If the export throws, params
// keeps its former text, since it is assigned only after the call, and the buffer is freed during
// unwinding.
bool CallShowExport(void* export_, win::HWND parent, std::string& params,
                    std::size_t paramsSize = kModuleTextBufferSize) {
  auto proc = reinterpret_cast<TModuleShowProc>(export_);
  TCallBuffer buf(params, paramsSize);
  const bool ok = proc(State().appHandle, parent, buf.slot());
  params = buf.text();
  return ok;
}

// Same pattern as CallShowExport with three buffers. All three texts are read back even when the
// export answers false, so a module can explain a refusal in params.
bool CallWebExport(void* export_, std::string& url, std::string& webArg, std::string& params,
                   std::size_t paramsSize = kModuleTextBufferSize) {
  auto proc = reinterpret_cast<TModuleWebProc>(export_);
  TCallBuffer u(url, kModuleWebBufferSize);
  TCallBuffer w(webArg, kModuleWebBufferSize);
  TCallBuffer p(params, paramsSize);
  const bool ok = proc(State().appHandle, u.slot(), w.slot(), p.slot());
  url = u.text();
  webArg = w.text();
  params = p.text();
  return ok;
}

bool HasParentElement(std::string_view path) {
  std::size_t start = 0;
  // Each element between separators is compared as a whole: "a/../b" and "a\.." are caught, while
  // "a..b/c" is not. Using <= lets an empty last element pass through the loop before start moves
  // beyond the end.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool IsAbsoluteElement(std::string_view path) {
  if (path.empty()) return false;
  if (path.front() == '/' || path.front() == '\\') return true;
  // The size test comes first so that path[1] exists; a one-letter path is relative.
  return path.size() >= 2 && path[1] == ':';  // "C:..."
}

// The native library file of a module when it lies inside its sub-application's base
// folder; "" (and a log line) otherwise.
std::string AdmittedLibraryFile(const ModuleRec& rec) {
  // app may be null. The install folder then serves as the base and the RootPath test below is
  // skipped.
  const TSubAppInfo* app = GetpSubAppInfo(rec.AppCode.str());
  std::string base = app ? app->TagVO.getStringParameter("BaseAppPath") : std::string();
  if (base.empty()) base = win::InstallDir();
  base = win::NativePath(base);
  // The closing "/" makes the prefix test stop at a folder boundary: base "/opt/app" would
  // otherwise also match "/opt/app2/x.so".
  if (!base.empty() && base.back() != '/') base += '/';
  const std::string& path = rec.LibraryPath.str();
  // The prefix test below compares text only, and a path like base + "../x" would pass it while
  // leading out of the folder. Paths with such an element are therefore refused beforehand.
  const bool partsOk = !HasParentElement(path) && !IsAbsoluteElement(rec.DllName.str()) &&
                       !(app && IsAbsoluteElement(app->RootPath.str()));
  std::string file = partsOk ? win::LibraryFileName(path) : std::string();
  // The file must be longer than the base, so the folder itself is refused. The comparison
  // respects case.
  if (file.empty() || file.size() <= base.size() || file.compare(0, base.size(), base) != 0) {
    WriteLog("模块[" + rec.ModuleCode.str() + "]的库路径不在子应用目录[" + base + "]内,拒绝加载: " + path);
    return {};
  }
  return file;
}

}  // namespace

// ---- modules ----

ModuleRec* LoadAppMoudle(std::string_view appCode, std::string_view moduleCode) {
  // GetSubAppMoudle takes the module code first and the application code second, the reverse of
  // this function.
  ModuleRec* rec = GetSubAppMoudle(moduleCode, appCode);
  if (!rec) {
    WriteDebugLog("LoadAppMoudle: 未找到模块[" + std::string(moduleCode) + "],AppCode:" + std::string(appCode));
    return nullptr;
  }
  // A module already loaded is returned without another LoadLibrary, so the single FreeLibrary in
  // FreeModuleLibrary matches the single load.
  if (rec->Loaded && rec->Handle != 0) return rec;
  const std::string file = AdmittedLibraryFile(*rec);
  if (file.empty()) return nullptr;
  win::HMODULE h = win::LoadLibrary(file);
  if (!h) {
    WriteLog("加载模块[" + rec->ModuleCode.str() + "]失败: " + file + " " + win::GetLastErrorText());
    return nullptr;
  }
  // Both fields change only after a successful load; after a failure the record is as before and
  // the next call tries again.
  rec->Handle = reinterpret_cast<std::uintptr_t>(h);
  rec->Loaded = true;
  return rec;
}

void FreeModuleLibrary(ModuleRec& rec) {
  if (rec.Loaded && rec.Handle != 0) win::FreeLibrary(reinterpret_cast<win::HMODULE>(rec.Handle));
  // Cleared in each case, so a second call does nothing and LoadAppMoudle will load afresh. Unlike
  // FreeModuleDll, no export of the module is run first.
  rec.Handle = 0;
  rec.Loaded = false;
}

// Works on a bare handle: the module's "FreeDLLProc" runs while its code is still mapped, then the
// library is released. A ModuleRec that holds this handle is not updated here.
void FreeModuleDll(std::uintptr_t moduleHandle) {
  if (moduleHandle == 0) return;
  try {
    std::string out;
    LoadFreeView(moduleHandle, out, "FreeDLLProc");
  } catch (...) {
  }
  // A separate try block, so the library is released even if the export call above threw.
  try {
    win::FreeLibrary(reinterpret_cast<win::HMODULE>(moduleHandle));
  } catch (...) {
  }
}

// This and the next three functions share CallTextExport, so they treat empty export names,
// missing exports and msg alike.
bool LoadInitView(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName) {
  return CallTextExport(moduleHandle, msg, exportName);
}
bool LoadInitCompany(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName) {
  return CallTextExport(moduleHandle, msg, exportName);
}
bool LoadFreeView(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName) {
  return CallTextExport(moduleHandle, msg, exportName);
}
bool LoadFreeCompany(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName) {
  return CallTextExport(moduleHandle, msg, exportName);
}

namespace {

// A show export of a view: nothing to call for an empty name; "ChildViewID" set for a
// child view; a missing export or an exception logged and reported as "ResultMsgStr".
template <typename Call>
bool RunShowExport(const char* caller, std::string_view appCode, std::uintptr_t moduleHandle, std::string& params,
                   std::string_view exportName, std::string_view childViewId, Call&& call) {
  if (exportName.empty()) return true;
  // Done before the lookup, so params carries "ChildViewID" even when the export turns out to be
  // missing.
  if (!childViewId.empty()) params = SetFuncParamsValue(params, "ChildViewID", childViewId);
  std::string msg;
  void* proc = FindExport(moduleHandle, exportName, msg);
  const bool ok = proc && Guarded(msg, [&] { return call(proc); });
  // A module that answers false without throwing leaves msg empty, so a "ResultMsgStr" it wrote
  // itself is not overwritten.
  if (!msg.empty()) {
    WriteDebugLog(std::string(caller) + " AppCode:" + std::string(appCode) + "," + msg);
    params = SetFuncParamsValue(params, "ResultMsgStr", msg);
  }
  return ok;
}

}  // namespace

bool LoadShowFrmView(std::string_view appCode, std::uintptr_t moduleHandle, win::HWND hostForm, std::string& params,
                     std::string_view exportName, std::string_view childViewId) {
  return RunShowExport("LoadShowFrmView", appCode, moduleHandle, params, exportName, childViewId,
                       [&](void* proc) { return CallShowExport(proc, hostForm, params); });
}

bool LoadBrowseWebPage(std::string_view appCode, std::uintptr_t moduleHandle, std::string& url, std::string& webArg,
                       std::string& params, std::string_view exportName, std::string_view childViewId) {
  return RunShowExport("LoadBrowseWebPage", appCode, moduleHandle, params, exportName, childViewId,
                       [&](void* proc) { return CallWebExport(proc, url, webArg, params); });
}

// ---- function codes ----

bool ExecuteFuncA(win::HWND parent, std::string_view funcCode, std::string& url, std::string& webArg,
                  std::string& params) {
  return ExecuteFuncA(parent, funcCode, url, webArg, params, kModuleTextBufferSize);
}

bool ExecuteFuncA(win::HWND parent, std::string_view funcCode, std::string& url, std::string& webArg,
                  std::string& params, std::size_t paramsBufferSize) {
  const std::string code(funcCode);
  // Each refusal of the controller goes through here: it is logged, stored in params as
  // "ExecuteMsg" and turned into false.
  auto fail = [&](const std::string& text) {
    WriteDebugLog("ExecuteFuncA funccode:" + code + "," + text);
    params = SetFuncParamsValue(params, "ExecuteMsg", text);
    return false;
  };
  // The configuration node chosen by the converted code supplies the module, the sub-application,
  // the function name and the kind of call; "WEB" selects the three-buffer export.
  const TFuncNode* node = GetFuncConfigHash(ConvertToFuncCode(code));
  if (!node) return fail("未找到功能点[" + code + "]的配置信息");
  const std::string funcName = node->GetFUNCNAME();
  const std::string moduleCode = node->GetMODULECODE();
  const std::string appCode = node->GetAPPCODE();
  const bool web = node->GetSTYPE() == "WEB";
  // Checked before the empty-name test below, so a function code without a function name succeeds
  // only if its module is registered.
  if (!GetSubAppMoudle(moduleCode, appCode)) {
    return fail("未找到功能点[" + code + "]的模块[" + moduleCode + "],AppCode:" + appCode);
  }
  // Nothing to run: the module is not loaded and params stays as the caller passed it.
  if (funcName.empty()) return true;
  const ModuleRec* rec = LoadAppMoudle(appCode, moduleCode);
  if (!rec) return fail("加载功能点[" + code + "]的模块[" + moduleCode + "]失败");
  std::string msg;
  void* proc = FindExport(rec->Handle, funcName, msg);
  if (!proc) return fail(msg);
  // The module receives the code as the caller wrote it, not the converted form used for the
  // lookup.
  params = SetFuncParamsValue(params, "funccode", code);
  const bool ok = Guarded(msg, [&] {
    return web ? CallWebExport(proc, url, webArg, params, paramsBufferSize)
               : CallShowExport(proc, parent, params, paramsBufferSize);
  });
  // msg is filled here only by an exception. A plain false from the module is returned without
  // "ExecuteMsg", which ExecuteFuncEx relies on to keep the module's own answer.
  if (!msg.empty()) return fail(msg);
  return ok;
}

bool ExecuteFunc(win::HWND parent, std::string_view funcCode, std::string& buffer) {
  // The buffers a web export needs; what it returns in them is dropped, and only buffer reaches
  // the caller.
  std::string url, webArg;
  return ExecuteFuncA(parent, funcCode, url, webArg, buffer);
}

// Returns 0 for success and 1 for failure, the reverse of the bool functions. appCode serves the
// log line only; the sub-application that runs comes from the function's configuration.
int ExecuteFuncEx(std::string_view appCode, std::string_view funcCode, std::string& buffer) {
  std::string url, webArg;
  if (ExecuteFuncA(State().executeParent, funcCode, url, webArg, buffer)) return 0;
  // A failure of the controller itself carries its reason as "ExecuteMsg"; callers read
  // "ResultMsgStr". A module's own answer (an empty reason meaning "cancelled") is kept.
  const std::string reason = GetFuncParamsValue(buffer, "ExecuteMsg");
  if (GetFuncParamsValue(buffer, "ResultMsgStr").empty() && !reason.empty())
    buffer = SetFuncParamsValue(buffer, "ResultMsgStr", reason);
  WriteDebugLog("ExecuteFuncEx AppCode:" + std::string(appCode) + ",funccode:" + std::string(funcCode) +
                " failed");
  return 1;
}

// Replaces the function nodes of one sub-application in the shared table: its old nodes are
// removed first, then one is built per configured record. An unknown application leaves the table
// unchanged.
void ResetFuncConfigHash(std::string_view appCode) {
  TSubAppInfo* app = GetpSubAppInfo(appCode);
  if (!app) return;
  auto& hash = FrameTables().gsAppFuncHash;
  for (const std::string& key : hash.keys()) {
    const TFuncNode* node = hash.Find(key);
    // Application codes are compared without ASCII case; nodes of other sub-applications stay.
    if (node && win::SameTextAscii(node->GetAPPCODE(), app->SubAppCode.str())) hash.Remove(key);
  }
  for (const auto& rec : app->FuncConfigs) {
    // Null records and records without a code are passed over, as the code is the key of the
    // table.
    if (!rec || rec->CODE.empty()) continue;
    auto node = std::make_unique<TFuncNode>();
    node->Assign(*rec);
    hash.Add(rec->CODE.str(), std::move(node));
  }
}

// Drops the company cache and the two handles. Loaded modules are not released here; that is left
// to FreeModuleLibrary or FreeModuleDll.
void FreeControler() {
  CompanyGlobalCache().Clear();
  State() = TControllerState{};
}

void SetFuncExecuteParent(win::HWND parent) { State().executeParent = parent; }
win::HWND GetFuncExecuteParent() { return State().executeParent; }
void SetModuleAppHandle(std::intptr_t appHandle) { State().appHandle = appHandle; }
std::intptr_t GetModuleAppHandle() { return State().appHandle; }

// ---- company cache ----

namespace {
// "abc" and "123" give "ABC|123": case is ignored in the application code but kept in the second
// part.
std::string CompanyKey(std::string_view appCode, std::string_view nsrsbh) {
  return win::AsciiUpper(appCode) + "|" + std::string(nsrsbh);
}
}  // namespace

// The current company is not stored in the cache; it is whatever "QYSBH" says in the shared
// company bag, so changing that bag changes the answer.
std::string TZevoGlobalCache::GetCurNsrsbh() const { return GetCompanyInfoVO().getStringParameter("QYSBH"); }

bool TZevoGlobalCache::isSubAppInit(std::string_view appCode) const {
  return initialised_.count(win::AsciiUpper(appCode)) != 0;
}

bool TZevoGlobalCache::IsSubAppCompanyInit(std::string_view appCode, std::string_view nsrsbh) const {
  return companyInitialised_.count(CompanyKey(appCode, nsrsbh)) != 0;
}

void TZevoGlobalCache::SetSubAppCompanyInit(std::string_view appCode, std::string_view nsrsbh, bool flag) {
  if (flag)
    companyInitialised_.insert(CompanyKey(appCode, nsrsbh));
  else
    companyInitialised_.erase(CompanyKey(appCode, nsrsbh));
}

void TZevoGlobalCache::SetRealSubAppInitFlag(std::string_view appCode, bool flag) {
  const std::string code = win::AsciiUpper(appCode);
  if (flag) {
    initialised_.insert(code);
    return;
  }
  initialised_.erase(code);
  // A sub-application initialised again starts without companies.
  const std::string prefix = code + "|";
  for (auto it = companyInitialised_.begin(); it != companyInitialised_.end();)
    it = it->compare(0, prefix.size(), prefix) == 0 ? companyInitialised_.erase(it) : std::next(it);
}

// The shared company bag is not touched, so the current company stays current although its saved
// copy is gone.
void TZevoGlobalCache::Clear() {
  initialised_.clear();
  companyInitialised_.clear();
  contexts_.clear();
  previous_.clear();
}

bool TZevoGlobalCache::IsCompanyCacheExist(std::string_view nsrsbh) const {
  return !nsrsbh.empty() && contexts_.count(std::string(nsrsbh)) != 0;
}

void TZevoGlobalCache::KeepCurrent() {
  const std::string current = GetCurNsrsbh();
  // Saves a copy under the company's own number; a bag without a number has no key and is not
  // saved.
  if (!current.empty()) contexts_[current] = GetCompanyInfoVO();
}

void TZevoGlobalCache::SwitchCompanyCacheByNsrsbh(std::string_view nsrsbh) {
  if (nsrsbh.empty()) return;
  // Must be read before the bag is overwritten below. With A current, switching to a new B saves
  // A's bag, sets previous_ to A and leaves a bag holding only "QYSBH" = B.
  previous_ = GetCurNsrsbh();
  // Saving comes before the search, so switching to the company already current finds its fresh
  // copy and loses no values.
  KeepCurrent();
  TDataVO& vo = GetCompanyInfoVO();
  auto it = contexts_.find(std::string(nsrsbh));
  if (it != contexts_.end()) {
    vo = it->second;
    return;
  }
  vo.clear();
  vo.setStringParameter("QYSBH", nsrsbh);
  contexts_[std::string(nsrsbh)] = vo;
}

void TZevoGlobalCache::DeleteCompanyCachebyNsrsbh(std::string_view nsrsbh) {
  if (nsrsbh.empty()) return;
  // Only deleting the current company changes the shared bag; for another one just the saved copy
  // goes.
  const bool wasCurrent = GetCurNsrsbh() == nsrsbh;
  contexts_.erase(std::string(nsrsbh));
  if (!wasCurrent) return;
  // Goes back to the company before the last switch if its copy still exists, otherwise to an
  // empty bag. previous_ is then cleared, so there is only one step back.
  auto it = previous_.empty() ? contexts_.end() : contexts_.find(previous_);
  if (it != contexts_.end())
    GetCompanyInfoVO() = it->second;
  else
    GetCompanyInfoVO().clear();
  previous_.clear();
}

bool TZevoGlobalCache::ResumeCurCompanyCache(std::string_view nsrsbh) {
  // Unlike SwitchCompanyCacheByNsrsbh, an unknown company is refused and no new context is
  // created.
  if (!IsCompanyCacheExist(nsrsbh)) return false;
  // Returning early keeps previous_, which a switch to the same company would overwrite with its
  // own number.
  if (GetCurNsrsbh() == nsrsbh) return true;
  SwitchCompanyCacheByNsrsbh(nsrsbh);
  return true;
}

TZevoGlobalCache& CompanyGlobalCache() {
  static TZevoGlobalCache cache;
  return cache;
}

int GetLoginMode() {
  // A missing mode, or text that is not a whole number, gives 0.
  return static_cast<int>(GetMainFrameDataVO().getIntegerParameter("LoginMode", 0));
}

void SetSubAppPerms(std::string_view appCode, bool canUse, bool visible) {
  WriteLog("SetSubAppPerms[" + std::string(appCode) + "] canUse:" + (canUse ? "1" : "0") +
           " visible:" + (visible ? "1" : "0"));
}

}  // namespace brantle
