#pragma once
// Shared between the window registry (window.cpp) and the process sockets (ipc.cpp).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "win/window.h"

namespace win::internal {

// Frame kinds between processes.
enum class FrameKind : std::uint32_t {
  CopyData = 1,  // number = COPYDATASTRUCT::dwData, text = the bytes
  Close = 2,     // number 1: posted (answered at once), 0: sent
  Activate = 3,
  IsWindow = 4,
  FindWindow = 5,  // number: bit 0 class given, bit 1 caption given; text = class "\0" caption
};

inline std::uint32_t ProcessOf(HWND h) { return static_cast<std::uint32_t>(h >> 32); }
std::uint32_t OwnPid();
bool IsOwn(HWND h);

// This process's registry.
bool LocalIsWindow(HWND h);
HWND LocalFindWindow(const char* className, const char* caption);
bool LocalActivate(HWND h);  // on the GUI thread

// Runs fn on the GUI thread and waits for it (at most timeoutMs; INFINITE without limit).
// nullopt on time-out. Runs fn at once on the GUI thread itself. A call that started
// before the time-out is waited for to its end (fn may use what the caller handed it),
// unless abandonStarted: then fn owns all it uses and a late answer is dropped.
std::optional<LRESULT> RunOnGuiThread(std::function<LRESULT()> fn, DWORD timeoutMs, bool abandonStarted = false);
// Delivers a message to an own window on the calling thread (the GUI thread).
LRESULT Deliver(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// The same for a message of another process (senderPid, what MessageSenderProcessId()
// answers while the handler runs).
LRESULT DeliverFrom(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, std::uint32_t senderPid);

// The descriptor that becomes readable when sends wait for the GUI thread.
int SentMessagesEventFd();

// Asks another process; nullopt when it cannot be reached (ended, or not answering within
// timeoutMs). A GUI thread serves the sends of other threads while it waits.
std::optional<std::int64_t> AskPeer(std::uint32_t pid, FrameKind kind, HWND target,
                                    std::int64_t number, const std::string& text, DWORD timeoutMs);
// Process ids of the other processes with a socket in the runtime folder (sockets of ended
// processes are removed).
std::vector<std::uint32_t> PeerProcesses();

}  // namespace win::internal
