// The view modules' frame (declview/frame.h).
#include "declview/frame.h"

#include <exception>
#include <mutex>
#include <vector>

#include "veyra/veyra.h"
#include "win/files.h"

namespace declview {
namespace {

// Registers a module's views in the class repository, creates them by code and passes messages to
// the portal's main window. InstallViewTable tries to register the table at load. If that fails,
// the rows wait in one shared record until the next FindViewClass, which CreateViewByCode goes
// through, tries again. The service references are cached in three getters that must be reset
// before the modules behind them are freed.
baseservice::TSingletonGetter<baseservice::IClassRepository> g_classRepository{"创建ClassRepositoryService接口失败！"};
baseservice::TNamedSingletonGetter<sorrel::IUIService> g_uiService{"创建通用界面管理接口失败！"};
baseservice::TSingletonGetter<baseservice::ICskzGz> g_cskzGz{"创建平台组件接口失败！"};

// The module's view table while it still waits for its registration.
struct TPendingTable {
  // Guards both fields below. It stays locked during a registration, so a second thread waits and
  // then finds the work done.
  std::mutex mutex;
  std::span<const TViewRow> rows;
  bool pending = false;
};
// Built on first use, so it is ready even when a static initialiser of another file installs the
// table.
TPendingTable& Pending() {
  static TPendingTable table;
  return table;
}

void RegisterRows(std::span<const TViewRow> rows) {
  // A module without views leaves before the repository is asked for, so its absence is no
  // failure.
  if (rows.empty()) return;
  sorrel::Ref<baseservice::IClassRepository> repository;
  GetClassRepository(repository);
  for (const TViewRow& row : rows) {
    // Incomplete rows are skipped. After a failure halfway the retry starts from the first row
    // again, which does no harm because the first class of a key stays.
    if (row.viewCode && row.viewClass) repository->Register(row.viewClass, ViewKey(row.viewCode));
  }
}

// Registers the table now when it still waits; failures propagate and it keeps waiting.
void RegisterPendingTable() {
  TPendingTable& t = Pending();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.pending) return;
  RegisterRows(t.rows);
  // Reached only when no row threw.
  t.pending = false;
}

// Rethrowing is the way to get at the type behind the pointer, which must not be null.
std::string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// The module's last step: its cached references of the frame's and the shared services'
// accessors go before the service modules that made the objects are freed.
void ReleaseModuleReferences() noexcept {
  ResetFrameGetters();
  baseservice::ResetServiceGetters();
}

}  // namespace

bool SaveTextToFile(std::string_view text, std::string_view fileName) noexcept {
  try {
    return win::WriteFileAtomic(fileName, text);
  } catch (...) {
    return false;
  }
}

std::string ViewKey(std::string_view viewCode) {
  std::string key(kViewKeyPrefix);
  key += viewCode;
  return key;
}

void RegisterViewClass(const ViewClass* viewClass, std::string_view key) {
  sorrel::Ref<baseservice::IClassRepository> repository;
  GetClassRepository(repository);
  repository->Register(viewClass, key);
}

const ViewClass* FindViewClass(std::string_view key) {
  // Comes before the lookup, so a view can be found although the repository was out of reach at
  // load.
  RegisterPendingTable();
  sorrel::Ref<baseservice::IClassRepository> repository;
  GetClassRepository(repository);
  // The repository keeps a bare address, so the key must have been registered with a ViewClass
  // record.
  return static_cast<const ViewClass*>(repository->Find(key));
}

void InstallViewTable(std::span<const TViewRow> rows) noexcept {
  try {
    baseservice::AddServiceFinalProc(&ReleaseModuleReferences);
  } catch (...) {
  }
  TPendingTable& t = Pending();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Stored before the attempt, so the rows are there for the retry.
  t.rows = rows;
  t.pending = false;
  try {
    RegisterRows(rows);
  } catch (...) {
    t.pending = true;
    LogText("[RegisterViewClass]" + MessageOf(std::current_exception()));
  }
}

std::intptr_t CreateViewByCode(std::string_view viewCode, std::string_view params) noexcept {
  try {
    const ViewClass* viewClass = FindViewClass(ViewKey(viewCode));
    if (!viewClass || !viewClass->create) return -1;
    const win::HWND handle = viewClass->create(nullptr, params);
    // A zero handle becomes -1, giving callers one failure value.
    return handle == 0 ? -1 : static_cast<std::intptr_t>(handle);
  } catch (...) {
    LogText("[InternalViewCenter]" + MessageOf(std::current_exception()));
  }
  return -1;
}

void GetClassRepository(sorrel::Ref<baseservice::IClassRepository>& out) { g_classRepository.Get(out); }
void GetUIService(sorrel::Ref<sorrel::IUIService>& out) { g_uiService.Get(out); }
void GetCskzGz(sorrel::Ref<baseservice::ICskzGz>& out) { g_cskzGz.Get(out); }

void ResetFrameGetters() noexcept {
  g_classRepository.Reset();
  g_uiService.Reset();
  g_cskzGz.Reset();
}

win::HWND FindMainFrame() {
  // The class search is the fallback for when the helper has no handle.
  if (const win::HWND handle = veyra::GetMainFrameHandle()) return handle;
  return win::FindWindow(kMainFrameClassName, nullptr);
}

void SendToMainFrame(win::UINT msg) {
  if (const win::HWND mainFrame = FindMainFrame()) win::SendMessage(mainFrame, msg, 0, 0);
}

win::LRESULT SendToMainFrameEx(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  const win::HWND mainFrame = FindMainFrame();
  if (mainFrame == 0) return -1;
  return win::SendMessage(mainFrame, msg, wParam, lParam);
}

win::LRESULT RunInMainThread(TMainThreadProc proc, win::LPARAM arg) {
  // WParam 0 means a call record of the core library to the main window: never send it.
  if (!proc) return -1;
  return SendToMainFrameEx(CONST_WM_USER_RUN_IN_MAIN_THREAD, reinterpret_cast<win::WPARAM>(proc), arg);
}

}  // namespace declview
