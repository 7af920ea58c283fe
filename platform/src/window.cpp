// The window registry and the delivery of messages on the GUI thread.
#include "win/window.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "win/text.h"
#include "win/wndclass.h"
#include "window_internal.h"

namespace win {
namespace internal {
namespace {

// Guarded by g_winMutex. An empty handler leaves messages to DefWindowProc, and the hooks are
// empty until SetWindowHooks fills them. Callbacks are copied or moved out of the record before
// they run.
struct WindowRecord {
  std::string className;
  std::string caption;
  WindowHandler handler;
  WindowHooks hooks;
};

// Guards the registry and g_nextLocal. It is not recursive, so handlers and hooks must run with it
// released: they may call back into functions here that lock it.
std::mutex g_winMutex;
std::map<std::uint32_t, WindowRecord>& Windows() {
  static auto* w = new std::map<std::uint32_t, WindowRecord>;  // used until the very end
  return *w;
}
// Goes up under g_winMutex and takes no number back from a destroyed window, so an old handle does
// not soon name a new one.
std::uint32_t g_nextLocal = 1;

// The sender of the message being delivered on this thread (0: this process).
thread_local std::uint32_t g_senderPid = 0;

// A handle is the process id in the upper 32 bits and this number in the lower: process 1234,
// window 5 gives 0x4D200000005.
std::uint32_t LocalNumber(HWND h) { return static_cast<std::uint32_t>(h & 0xFFFFFFFFu); }

// ---- sends waiting for the GUI thread ----

struct SentCall {
  // Runs on the GUI thread without the queue's lock, and not at all if the sender gives up before
  // it is taken.
  std::function<LRESULT()> fn;
  LRESULT result = 0;
  bool started = false;  // taken by the GUI thread
  bool done = false;
};

// The mutex guards the list, the flags and result of the queued calls, and the notifier pointers.
// Calls are shared because a sender may give up while the GUI thread still holds one.
struct SentQueue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::shared_ptr<SentCall>> calls;
  int eventFd = -1;
  QSocketNotifier* pump = nullptr;  // lives on the GUI thread
  QCoreApplication* pumpApp = nullptr;
};

// The descriptor is made once, with the queue, at first use. Like the registry, the queue is not
// destroyed, so late senders still find it.
SentQueue& Sent() {
  static auto* q = [] {
    auto* s = new SentQueue;
    s->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return s;
  }();
  return *q;
}

// One read takes the whole counter and resets it: three writes of 1 are read as 3. The next read
// fails because the descriptor is non-blocking, which ends the loop.
void DrainEventFd() {
  std::uint64_t v;
  while (read(Sent().eventFd, &v, sizeof v) > 0) {
  }
}

// Clears the pointers as well, so that EnsurePump can build a notifier for a later application.
// The queue and its descriptor stay.
void AppGone() {
  SentQueue& q = Sent();
  std::lock_guard lock(q.m);
  delete q.pump;  // runs on the GUI thread, inside the application's destructor
  q.pump = nullptr;
  q.pumpApp = nullptr;
}

// On the GUI thread: the event loop serves waiting sends through a notifier on the event fd.
void EnsurePump() {
  QCoreApplication* app = QCoreApplication::instance();
  // A notifier works only in the event loop of the thread it was made on, so other threads go
  // through RequestPump.
  if (!app || QThread::currentThread() != app->thread()) return;
  SentQueue& q = Sent();
  std::lock_guard lock(q.m);
  // Repeated calls are cheap and make no second notifier for the same application.
  if (q.pump && q.pumpApp == app) return;
  q.pump = new QSocketNotifier(q.eventFd, QSocketNotifier::Read);
  q.pumpApp = app;
  QObject::connect(q.pump, &QSocketNotifier::activated, [] { DispatchSentMessages(); });
  qAddPostRoutine(&AppGone);
}

// Asks the GUI thread's loop to set up its notifier (from another thread).
void RequestPump() {
  SentQueue& q = Sent();
  {
    std::lock_guard lock(q.m);
    // Only a shortcut: two threads may both get past it, and EnsurePump then checks again on the
    // GUI thread.
    if (q.pump) return;
  }
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] { EnsurePump(); }, Qt::QueuedConnection);
}

}  // namespace

// Asked anew each time, so in a forked child the parent's handles no longer count as own.
std::uint32_t OwnPid() { return static_cast<std::uint32_t>(getpid()); }
bool IsOwn(HWND h) { return h != 0 && ProcessOf(h) == OwnPid(); }

int SentMessagesEventFd() { return Sent().eventFd; }

bool LocalIsWindow(HWND h) {
  if (!IsOwn(h)) return false;
  std::lock_guard lock(g_winMutex);
  return Windows().count(LocalNumber(h)) != 0;
}

// A null argument matches anything. With several matches the lowest number wins, as the map is
// ordered, which is the oldest window still registered.
HWND LocalFindWindow(const char* className, const char* caption) {
  std::lock_guard lock(g_winMutex);
  for (const auto& [n, w] : Windows()) {
    if (className && !SameTextAscii(w.className, className)) continue;
    if (caption && !SameTextAscii(w.caption, caption)) continue;
    return (static_cast<HWND>(OwnPid()) << 32) | n;
  }
  return 0;
}

// False for an unknown window, a window without the hook, or a hook that throws. The hook is
// copied under the lock and runs after it is released.
bool LocalActivate(HWND h) {
  std::function<void()> activate;
  {
    std::lock_guard lock(g_winMutex);
    // The process must be checked before the number: window 5 of another process would otherwise
    // find this process's window 5.
    auto it = IsOwn(h) ? Windows().find(LocalNumber(h)) : Windows().end();
    if (it == Windows().end()) return false;
    activate = it->second.hooks.activate;
  }
  if (!activate) return false;
  try {
    activate();
  } catch (...) {
    return false;
  }
  return true;
}

LRESULT Deliver(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) { return DeliverFrom(h, msg, wParam, lParam, 0); }

LRESULT DeliverFrom(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, std::uint32_t senderPid) {
  // The origin of the message while its handler runs (a nested delivery sets its own).
  struct SenderScope {
    // If a handler serving a message from process 200 delivers one locally, the sender goes 200,
    // 0, and back to 200, even when the inner handler throws.
    std::uint32_t saved;
    explicit SenderScope(std::uint32_t pid) : saved(g_senderPid) { g_senderPid = pid; }
    ~SenderScope() { g_senderPid = saved; }
  } scope(senderPid);
  // A copy, so the handler may destroy its own window or set another handler while it runs.
  WindowHandler handler;
  {
    std::lock_guard lock(g_winMutex);
    auto it = IsOwn(h) ? Windows().find(LocalNumber(h)) : Windows().end();
    if (it == Windows().end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    handler = it->second.handler;
  }
  try {
    return handler ? handler(h, msg, wParam, lParam) : DefWindowProc(h, msg, wParam, lParam);
  } catch (...) {
    return 0;  // a handler's failure ends with it
  }
}

std::optional<LRESULT> RunOnGuiThread(std::function<LRESULT()> fn, DWORD timeoutMs, bool abandonStarted) {
  // Waiting here for the queue would block the very thread that has to empty it.
  if (IsGuiThread()) {
    EnsurePump();
    return fn();
  }
  // Held by both the queue and this thread, so whichever finishes last frees it.
  auto call = std::make_shared<SentCall>();
  call->fn = std::move(fn);
  SentQueue& q = Sent();
  {
    std::lock_guard lock(q.m);
    // The call is queued before the descriptor is written, so a GUI thread woken by the write
    // finds it.
    q.calls.push_back(call);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(q.eventFd, &one, sizeof one);
  RequestPump();
  // If the call has finished by now, the condition is already true and the wait returns at once.
  std::unique_lock lock(q.m);
  auto done = [&] { return call->done; };
  if (timeoutMs == INFINITE) {
    q.cv.wait(lock, done);
  } else if (!q.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done)) {
    // Both threads touch this flag under the lock, so a call is either withdrawn here or run, not
    // both. With a limit of 100 ms and a GUI thread busy for 300, the call is erased at 100 and
    // its function does not run.
    if (!call->started) {
      for (auto it = q.calls.begin(); it != q.calls.end(); ++it)
        if (*it == call) {
          q.calls.erase(it);
          break;
        }
      return std::nullopt;
    }
    if (abandonStarted) return std::nullopt;
    // The handler runs already and may use what the caller handed it: wait for its end.
    q.cv.wait(lock, done);
  }
  return call->result;
}

}  // namespace internal

using namespace internal;

bool IsGuiThread() {
  if (QCoreApplication* app = QCoreApplication::instance())
    return QThread::currentThread() == app->thread();
  // Without an application the main thread counts as the GUI thread; on Linux its thread id equals
  // the process id.
  return gettid() == getpid();
}

DWORD MessageSenderProcessId() { return g_senderPid; }

void DispatchSentMessages() {
  if (!IsGuiThread()) return;
  SentQueue& q = Sent();
  // Must come before the queue is read: a call queued later then makes the descriptor readable
  // again. Draining last could swallow that wake-up.
  DrainEventFd();
  while (true) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard lock(q.m);
      if (q.calls.empty()) return;
      // Taken and marked started under one lock, then run without it, so the function may itself
      // send or dispatch and other threads can go on queueing.
      call = q.calls.front();
      q.calls.pop_front();
      call->started = true;
    }
    LRESULT r = 0;
    // A throwing function answers 0; the call must still be marked done, or its sender would wait
    // on.
    try {
      r = call->fn();
    } catch (...) {
      r = 0;
    }
    {
      std::lock_guard lock(q.m);
      call->result = r;
      call->done = true;
    }
    // All senders share one condition variable, so each is woken and checks its own call.
    q.cv.notify_all();
  }
}

// Only WM_CLOSE has an effect: it runs the close hook, or destroys the window if there is none.
// Every other message just answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) {
    std::function<void()> close;
    {
      std::lock_guard lock(g_winMutex);
      auto it = IsOwn(hwnd) ? Windows().find(static_cast<std::uint32_t>(hwnd)) : Windows().end();
      if (it != Windows().end()) close = it->second.hooks.close;
    }
    if (close)
      close();
    else
      DestroyWindow(hwnd);
  }
  return 0;
}

HWND CreateWindowHandle(std::string_view className, std::string_view caption, WindowHandler handler) {
  // A window of a registered class carries the class's name as it was registered.
  WNDCLASS cls;
  std::string name(className);
  // A class registered as "TMain" and asked for as "TMAIN" is stored as "TMain"; an unregistered
  // name is kept as given.
  if (GetClassInfo(nullptr, className, &cls)) name = cls.lpszClassName;
  HWND h;
  {
    std::lock_guard lock(g_winMutex);
    // Number and record are made under one lock, so no other thread sees one without the other.
    const std::uint32_t n = g_nextLocal++;
    Windows()[n] = WindowRecord{std::move(name), std::string(caption), std::move(handler), {}};
    h = (static_cast<HWND>(OwnPid()) << 32) | n;
  }
  if (IsGuiThread()) EnsurePump();
  StartMessageServer();
  return h;
}

HWND AllocateHWnd(WindowHandler handler) {
  return CreateWindowHandle("TPUtilWindow", "", std::move(handler));
}

void DeallocateHWnd(HWND hwnd) { DestroyWindow(hwnd); }

bool SetWindowHooks(HWND hwnd, WindowHooks hooks) {
  std::lock_guard lock(g_winMutex);
  auto it = IsOwn(hwnd) ? Windows().find(static_cast<std::uint32_t>(hwnd)) : Windows().end();
  if (it == Windows().end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Replaces the whole set: a hook left empty in the new one is gone.
  it->second.hooks = std::move(hooks);
  return true;
}

bool SetWindowHandler(HWND hwnd, WindowHandler handler) {
  std::lock_guard lock(g_winMutex);
  auto it = IsOwn(hwnd) ? Windows().find(static_cast<std::uint32_t>(hwnd)) : Windows().end();
  if (it == Windows().end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // A handler already running goes on with its own copy; the next delivery takes the new one.
  it->second.handler = std::move(handler);
  return true;
}

bool IsWindow(HWND hwnd) {
  if (hwnd == 0) return false;
  if (IsOwn(hwnd)) return LocalIsWindow(hwnd);
  // Only the owning process knows its windows. No answer within 5 seconds counts as no window.
  const auto answer = AskPeer(ProcessOf(hwnd), FrameKind::IsWindow, hwnd, 0, {}, 5000);
  return answer && *answer != 0;
}

bool DestroyWindow(HWND hwnd) {
  std::function<void()> destroy;
  {
    std::lock_guard lock(g_winMutex);
    auto it = IsOwn(hwnd) ? Windows().find(static_cast<std::uint32_t>(hwnd)) : Windows().end();
    if (it == Windows().end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    // The record goes before the hook runs, so a second DestroyWindow from inside the hook finds
    // nothing and the hook runs once.
    destroy = std::move(it->second.hooks.destroy);
    Windows().erase(it);
  }
  if (destroy) destroy();
  return true;
}

bool SetWindowText(HWND hwnd, std::string_view caption) {
  std::lock_guard lock(g_winMutex);
  auto it = IsOwn(hwnd) ? Windows().find(static_cast<std::uint32_t>(hwnd)) : Windows().end();
  if (it == Windows().end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  it->second.caption = std::string(caption);
  return true;
}

// Knows own windows only; for others the result is empty, with no error set.
std::string GetWindowText(HWND hwnd) {
  std::lock_guard lock(g_winMutex);
  auto it = IsOwn(hwnd) ? Windows().find(static_cast<std::uint32_t>(hwnd)) : Windows().end();
  return it == Windows().end() ? std::string() : it->second.caption;
}

std::string GetClassName(HWND hwnd) {
  std::lock_guard lock(g_winMutex);
  auto it = IsOwn(hwnd) ? Windows().find(static_cast<std::uint32_t>(hwnd)) : Windows().end();
  return it == Windows().end() ? std::string() : it->second.className;
}

DWORD GetWindowProcessId(HWND hwnd) { return ProcessOf(hwnd); }

HWND FindWindow(const char* className, const char* caption) {
  if (HWND own = LocalFindWindow(className, caption)) return own;
  // The flags tell a null argument from an empty one: no class and the caption "Main" give flags 2
  // and the text "\0Main".
  std::int64_t flags = (className ? 1 : 0) | (caption ? 2 : 0);
  std::string text = className ? className : "";
  text += '\0';
  text += caption ? caption : "";
  for (std::uint32_t pid : PeerProcesses()) {
    const auto answer = AskPeer(pid, FrameKind::FindWindow, 0, flags, text, 5000);
    // Accepts only a handle that carries the id of the process that was asked.
    if (answer && *answer != 0 && ProcessOf(static_cast<HWND>(*answer)) == pid)
      return static_cast<HWND>(*answer);
  }
  return 0;
}

bool ActivateWindow(HWND hwnd) {
  if (IsOwn(hwnd)) {
    const auto r = RunOnGuiThread([hwnd]() -> LRESULT { return LocalActivate(hwnd) ? 1 : 0; }, INFINITE);
    return r && *r != 0;
  }
  const auto answer = AskPeer(ProcessOf(hwnd), FrameKind::Activate, hwnd, 0, {}, INFINITE);
  return answer && *answer != 0;
}

namespace {

// No value means no answer in time or an unreachable peer. A refused message answers 0 with the
// last error set.
std::optional<LRESULT> Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  if (hwnd == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return LRESULT{0};
  }
  if (IsOwn(hwnd)) {
    if (!LocalIsWindow(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return LRESULT{0};
    }
    // Deliver looks the window up again, as it may be destroyed while the call waits. lParam may
    // point into the caller's memory, so a started call is not abandoned.
    return RunOnGuiThread([=] { return Deliver(hwnd, msg, wParam, lParam); }, timeoutMs);
  }
  std::optional<std::int64_t> answer;
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::string bytes;
    // A pointer means nothing in another process, so the bytes themselves travel. A null structure
    // or empty data sends an empty text.
    if (cds && cds->lpData && cds->cbData) bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    answer = AskPeer(ProcessOf(hwnd), FrameKind::CopyData, hwnd,
                     cds ? static_cast<std::int64_t>(cds->dwData) : 0, bytes, timeoutMs);
  } else if (msg == WM_CLOSE) {
    answer = AskPeer(ProcessOf(hwnd), FrameKind::Close, hwnd, 0, {}, timeoutMs);
  } else {
    SetLastError(ERROR_NOT_SUPPORTED);
    return LRESULT{0};
  }
  if (!answer) return std::nullopt;
  return static_cast<LRESULT>(*answer);
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto r = Send(hwnd, msg, wParam, lParam, INFINITE);
  return r ? *r : 0;  // a peer that cannot be reached answers 0
}

bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                        LRESULT* result) {
  const auto r = Send(hwnd, msg, wParam, lParam, timeoutMs);
  if (result) *result = r ? *r : 0;
  if (!r) SetLastError(WAIT_TIMEOUT);
  return r.has_value();
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!IsOwn(hwnd)) {
    if (msg != WM_CLOSE) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return false;
    }
    // The number 1 marks the close as posted, so the peer answers without waiting for the handler.
    const auto answer = AskPeer(ProcessOf(hwnd), FrameKind::Close, hwnd, 1, {}, 5000);
    if (!answer || *answer == 0) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    return true;
  }
  if (!LocalIsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  if (IsGuiThread()) EnsurePump();
  // Runs in a later turn of the event loop, even when posted from the GUI thread. Anything lParam
  // points to must live until then.
  QMetaObject::invokeMethod(app, [=] { Deliver(hwnd, msg, wParam, lParam); }, Qt::QueuedConnection);
  return true;
}

}  // namespace win
