#pragma once
// Window handles and messages.
//
// An HWND is (process id << 32) | a number local to that process that is never reused, so
// a handle names one window of one process for good. Each process keeps a registry of its
// windows (class name, caption, handler); Qt forms get theirs through win::HandleOf()
// (platform/widgets), windowless utility windows through AllocateHWnd().
//
// Every window is served on the GUI thread (the thread of the QCoreApplication; the
// process's main thread while there is none):
//  - SendMessage is synchronous. On the GUI thread the handler runs at once; from another
//    thread the call waits until the GUI thread has run it. The GUI thread serves such sends
//    from its event loop and from DispatchSentMessages(), which a GUI thread that waits for
//    a worker calls so the worker's sends cannot deadlock it.
//  - PostMessage queues the message on the Qt event loop and returns at once.
//
// Windows of other processes of the same user are reached through a socket per process,
// "<RuntimeDir()><pid>.sock". Only text commands travel: WM_COPYDATA (its number and its
// bytes; the receiver gets a COPYDATASTRUCT that points at its own copy), WM_CLOSE, and the
// requests "activate" (ActivateWindow), "is window" (IsWindow) and "find window"
// (FindWindow); every answer is a 64-bit integer. Messages that carry addresses never leave
// the process. A peer of another user is refused, and a process that has ended answers 0.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "win/errors.h"

namespace win {

using HWND = std::uint64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_USER = 0x0400;

struct COPYDATASTRUCT {
  std::uintptr_t dwData = 0;  // the command number
  DWORD cbData = 0;           // number of bytes at lpData
  void* lpData = nullptr;
};

// A window's message handler; it runs on the GUI thread.
using WindowHandler = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Default processing: WM_CLOSE closes the window (a form closes; other windows are
// destroyed); every other message answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- the registry ----
// Registers a window of this process. A null handler means DefWindowProc. The class name is
// spelled as a window class registered under it (RegisterClass, ASCII case ignored) spells
// it; any other name is kept as given. Starts the process's socket on first use, so other
// processes can find the window.
HWND CreateWindowHandle(std::string_view className, std::string_view caption, WindowHandler handler);
// A hidden utility window of class "TPUtilWindow" with an empty caption.
HWND AllocateHWnd(WindowHandler handler);
void DeallocateHWnd(HWND hwnd);

// Hooks of the windows of forms (set by platform/widgets): what closing and activating do.
struct WindowHooks {
  std::function<void()> close;     // WM_CLOSE by default processing
  std::function<void()> activate;  // restore when minimised, raise, make active
  std::function<void()> destroy;   // DestroyWindow, after the handle is gone
};
bool SetWindowHooks(HWND hwnd, WindowHooks hooks);
// Replaces a window's handler (null: DefWindowProc).
bool SetWindowHandler(HWND hwnd, WindowHandler handler);

// Own windows: the registry answers. Windows of other processes: the owner is asked (false
// when it does not answer).
bool IsWindow(HWND hwnd);
// Removes a window of this process from the registry (a form is deleted too); later
// messages to it are dropped.
bool DestroyWindow(HWND hwnd);
bool SetWindowText(HWND hwnd, std::string_view caption);
std::string GetWindowText(HWND hwnd);  // own windows only; "" otherwise
std::string GetClassName(HWND hwnd);   // own windows only; "" otherwise
DWORD GetWindowProcessId(HWND hwnd);   // the process id the handle carries

// The first window whose class name and caption match (ASCII case ignored); nullptr for
// either matches any. This process's windows first, in the order they were created, then
// those of every other live process of the user (stale sockets are removed). 0 when none.
HWND FindWindow(const char* className, const char* caption);

// Restores the window when minimised, raises it and makes it active (a form; 0 for windows
// without a form). Other processes' windows are asked through their socket.
bool ActivateWindow(HWND hwnd);

// ---- messages ----
// 0 (last error ERROR_INVALID_WINDOW_HANDLE) for a window that does not exist. For other
// processes' windows only WM_COPYDATA and WM_CLOSE are carried (else 0, ERROR_NOT_SUPPORTED).
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessage, but gives up when the message was not taken within `timeoutMs` (false,
// result 0, last error WAIT_TIMEOUT; the message is then dropped, or for another process
// may still be handled there). A handler that has started is waited for, since it may use
// what the caller handed it. INFINITE waits as SendMessage does.
bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                        LRESULT* result);
// Queues the message for the GUI thread's event loop (which must exist: false otherwise).
// Of the messages to other processes only WM_CLOSE can be posted.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// On the GUI thread: runs the sends that other threads are waiting for. Anywhere else: no-op.
void DispatchSentMessages();
// Where the message being handled on this thread comes from: 0 for a message of this
// process (SendMessage, PostMessage, a send of one of its threads), the peer's process id
// (as the socket's credentials give it) for a WM_COPYDATA or a sent WM_CLOSE delivered
// from another process's socket (kUnseenPeerProcessId for a peer whose id this process
// cannot see). 0 outside a handler.
inline constexpr DWORD kUnseenPeerProcessId = 0xFFFFFFFFu;
DWORD MessageSenderProcessId();
bool IsGuiThread();

// ---- between processes ----
// The process's socket ("" until a window was created or StartMessageServer ran).
std::string MessageSocketPath();
// Starts listening (done by CreateWindowHandle); true when the socket is up.
bool StartMessageServer();
// Stops listening and removes the socket (done at exit).
void StopMessageServer();

namespace detail {
// The receiver's check of a peer: only a process of the same user is served.
bool AcceptPeerCredentials(std::uint32_t peerUid, std::uint32_t ownUid);
// The time the socket's threads wait for the GUI thread's answer to a command of another
// process (30,000 ms); answers the time it replaces. For tests.
DWORD SetSocketGuiWaitMs(DWORD ms);
// What the socket's frame reader makes of the bytes arriving on fd within timeoutMs,
// without delivering the frame: for the reader's own tests and fuzzing. A frame that is
// not one of ours, claims more than the limit or ends early is not complete.
struct TFrameRead {
  bool complete = false;
  std::uint32_t kind = 0;
  std::size_t textBytes = 0;     // text bytes read
  std::size_t textCapacity = 0;  // bytes held for the text
};
TFrameRead ReadSocketFrame(int fd, DWORD timeoutMs);
}  // namespace detail

}  // namespace win
