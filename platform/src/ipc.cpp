// The process's socket: text commands between the processes of one user.
//
// One frame per connection: a 32-byte header {magic, kind, target window, number, text
// length} and the text, answered by one 64-bit integer. The receiver checks the peer's user
// (SO_PEERCRED) before it reads anything. One thread reads the frames of all connections
// as their bytes arrive: a frame not complete 5 s after its connection was accepted is
// dropped, and a text buffer grows with what arrived, not with the length the header
// claims. "Is window" and "find window" are answered from the registry at once; WM_COPYDATA,
// WM_CLOSE and activation are delivered on the GUI thread by a thread of their own, which
// waits at most 30 s for the answer (then answers 0 and logs).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "win/debugout.h"
#include "win/runtime.h"
#include "window_internal.h"

namespace win {

namespace detail {
bool AcceptPeerCredentials(std::uint32_t peerUid, std::uint32_t ownUid) { return peerUid == ownUid; }
}  // namespace detail

namespace internal {
namespace {

constexpr std::uint32_t kMagic = 0x31465643;  // "CVF1"
constexpr std::size_t kHeaderSize = 32;
constexpr std::uint32_t kMaxText = 16u << 20;
constexpr int kReceiveSeconds = 5;  // a whole frame arrives within this time, or is dropped
constexpr int kMaxConnections = 64;  // commands waiting for the GUI thread
constexpr std::size_t kMaxPending = 256;  // connections whose frame is still arriving
constexpr DWORD kGuiWaitMs = 30000;

struct Header {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint64_t target;
  std::int64_t number;
  std::uint32_t textLength;
  std::uint32_t reserved;
};
static_assert(sizeof(Header) == kHeaderSize);

struct Server {
  std::mutex m;
  bool running = false;
  int listenFd = -1;
  int stopPipe[2] = {-1, -1};
  std::thread thread;
  std::string path;
  std::atomic<int> active{0};
};

Server& TheServer() {
  static auto* s = new Server;  // lives until the end of the process
  return *s;
}

std::string SocketPath(const std::string& dir, std::uint32_t pid) {
  return dir + std::to_string(pid) + ".sock";
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool WriteAll(int fd, const void* p, std::size_t n) {
  const auto* c = static_cast<const char*>(p);
  while (n) {
    const ssize_t r = send(fd, c, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool PeerCredentials(int fd, std::uint32_t& uid, std::uint32_t& pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  uid = cred.uid;
  // A peer whose id this process cannot see (another pid namespace) is still another
  // process: never 0, which stands for this process.
  pid = cred.pid > 0 ? static_cast<std::uint32_t>(cred.pid) : kUnseenPeerProcessId;
  return true;
}

bool PeerUid(int fd, std::uint32_t& uid) {
  std::uint32_t pid = 0;
  return PeerCredentials(fd, uid, pid);
}

bool ProcessGone(std::uint32_t pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// The time a handler thread waits for the GUI thread's answer (then it answers 0).
std::atomic<DWORD>& GuiWaitMs() {
  static std::atomic<DWORD> ms{kGuiWaitMs};
  return ms;
}

// Runs fn on the GUI thread for a command of another process, at most the GUI wait;
// fn owns all it uses, so an answer that is late is abandoned, never waited for.
std::int64_t OnGuiThread(std::function<LRESULT()> fn, const char* what, std::uint32_t senderPid) {
  const DWORD limit = GuiWaitMs().load();
  const auto r = RunOnGuiThread(std::move(fn), limit, /*abandonStarted=*/true);
  if (r) return *r;
  OutputDebugString(std::string("message socket: ") + what + " of process " + std::to_string(senderPid) +
                    " not answered by the GUI thread within " + std::to_string(limit) + " ms: answered 0");
  return 0;
}

// senderPid: the peer's process id, handed to the window's handler as the message's origin.
std::int64_t Handle(FrameKind kind, HWND target, std::int64_t number, std::string text, std::uint32_t senderPid) {
  switch (kind) {
    case FrameKind::IsWindow:
      return LocalIsWindow(target) ? 1 : 0;
    case FrameKind::FindWindow: {
      const std::size_t zero = text.find('\0');
      const std::string cls = text.substr(0, zero);
      const std::string cap = zero == std::string::npos ? std::string() : text.substr(zero + 1);
      return static_cast<std::int64_t>(
          LocalFindWindow(number & 1 ? cls.c_str() : nullptr, number & 2 ? cap.c_str() : nullptr));
    }
    case FrameKind::CopyData: {
      if (!LocalIsWindow(target)) return 0;
      auto bytes = std::make_shared<std::string>(std::move(text));
      return OnGuiThread(
          [bytes, target, number, senderPid]() -> LRESULT {
            COPYDATASTRUCT cds;
            cds.dwData = static_cast<std::uintptr_t>(number);
            cds.cbData = static_cast<DWORD>(bytes->size());
            cds.lpData = bytes->empty() ? nullptr : bytes->data();
            return DeliverFrom(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), senderPid);
          },
          ("WM_COPYDATA " + std::to_string(number)).c_str(), senderPid);
    }
    case FrameKind::Close: {
      if (!LocalIsWindow(target)) return 0;
      // Posted: answered here and queued by Serve once the answer is out, so a window that
      // closes its process at once cannot take the answer with it.
      if (number == 1) return QCoreApplication::instance() ? 1 : 0;
      return OnGuiThread([target, senderPid] { return DeliverFrom(target, WM_CLOSE, 0, 0, senderPid); }, "WM_CLOSE",
                         senderPid);
    }
    case FrameKind::Activate: {
      if (!LocalIsWindow(target)) return 0;
      return OnGuiThread([target]() -> LRESULT { return LocalActivate(target) ? 1 : 0; }, "activation", senderPid);
    }
  }
  return 0;
}

// A connection whose frame is still arriving. The text grows with what arrived, never
// with what the header claims.
struct Pending {
  int fd = -1;
  std::uint32_t pid = 0;
  std::chrono::steady_clock::time_point deadline;
  Header header{};
  std::size_t headerGot = 0;
  std::string text;
};

// Answers a frame that needs no GUI thread at once, on the accepting thread; the answer
// (8 bytes into a fresh socket) never waits.
bool AnswerAtOnce(const Pending& p) {
  const auto kind = static_cast<FrameKind>(p.header.kind);
  if (kind != FrameKind::IsWindow && kind != FrameKind::FindWindow) return false;
  std::int64_t answer = 0;
  try {
    answer = Handle(kind, p.header.target, p.header.number, p.text, p.pid);
  } catch (...) {
    answer = 0;
  }
  [[maybe_unused]] ssize_t n = send(p.fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
  close(p.fd);
  return true;
}

void Serve(int fd, std::uint32_t peerPid, Header h, std::string text) {
  Server& s = TheServer();
  const FrameKind kind = static_cast<FrameKind>(h.kind);
  std::int64_t answer = 0;
  try {
    answer = Handle(kind, h.target, h.number, std::move(text), peerPid);
  } catch (...) {
    answer = 0;
  }
  timeval tv{kReceiveSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  WriteAll(fd, &answer, sizeof answer);
  if (kind == FrameKind::Close && h.number == 1 && answer != 0) {
    try {
      PostMessage(h.target, WM_CLOSE, 0, 0);
    } catch (...) {
    }
  }
  close(fd);
  --s.active;
}

// Reads what arrived: true when the frame is complete; false to wait for more, or with
// `dropped` set when the connection ended or its header is not one of ours.
bool ReadSome(Pending& p, bool& dropped) {
  dropped = false;
  char buffer[65536];
  while (true) {
    if (p.headerGot < sizeof p.header) {
      const ssize_t r = recv(p.fd, reinterpret_cast<char*>(&p.header) + p.headerGot, sizeof p.header - p.headerGot,
                             MSG_DONTWAIT);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (r <= 0) return dropped = true, false;
      p.headerGot += static_cast<std::size_t>(r);
      if (p.headerGot < sizeof p.header) continue;
      const Header& h = p.header;
      if (h.magic != kMagic || h.textLength > kMaxText || h.kind < 1 || h.kind > 5) return dropped = true, false;
    }
    const std::size_t want = p.header.textLength - p.text.size();
    if (want == 0) return true;
    const ssize_t r = recv(p.fd, buffer, std::min(want, sizeof buffer), MSG_DONTWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (r <= 0) return dropped = true, false;
    p.text.append(buffer, static_cast<std::size_t>(r));
  }
}

void AcceptLoop(int listenFd, int stopFd) {
  Server& s = TheServer();
  using Clock = std::chrono::steady_clock;
  std::vector<Pending> pending;
  std::vector<pollfd> fds;
  while (true) {
    // Frames not complete at their deadline are dropped.
    const auto now = Clock::now();
    for (std::size_t i = 0; i < pending.size();) {
      if (pending[i].deadline <= now) {
        close(pending[i].fd);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    int waitMs = -1;
    for (const Pending& p : pending) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count() + 1;
      if (waitMs < 0 || left < waitMs) waitMs = static_cast<int>(left);
    }
    fds.assign({{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}});
    for (const Pending& p : pending) fds.push_back({p.fd, POLLIN, 0});
    const int r = poll(fds.data(), fds.size(), waitMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & (POLLIN | POLLHUP))) break;

    // What arrived on the connections that were pending when poll began.
    std::vector<Pending> still;
    still.reserve(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
        still.push_back(std::move(p));
        continue;
      }
      bool dropped = false;
      const bool complete = ReadSome(p, dropped);
      if (dropped) {
        close(p.fd);
      } else if (!complete) {
        still.push_back(std::move(p));
      } else if (!AnswerAtOnce(p)) {
        if (s.active.load() >= kMaxConnections) {
          close(p.fd);  // too many commands wait for the GUI thread
          continue;
        }
        ++s.active;
        try {
          std::thread(Serve, p.fd, p.pid, p.header, std::move(p.text)).detach();
        } catch (...) {
          close(p.fd);
          --s.active;
        }
      }
    }
    pending = std::move(still);

    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    std::uint32_t uid = 0, pid = 0;
    if (!PeerCredentials(fd, uid, pid) || !detail::AcceptPeerCredentials(uid, geteuid())) {
      close(fd);
      continue;
    }
    if (pending.size() >= kMaxPending) {
      // The connection that has waited longest gives way.
      close(pending.front().fd);
      pending.erase(pending.begin());
    }
    Pending p;
    p.fd = fd;
    p.pid = pid;
    p.deadline = Clock::now() + std::chrono::seconds(kReceiveSeconds);
    pending.push_back(std::move(p));
  }
  for (const Pending& p : pending) close(p.fd);
}

void StopAtExit() { StopMessageServer(); }

}  // namespace

std::vector<std::uint32_t> PeerProcesses() {
  std::vector<std::uint32_t> pids;
  const std::string dir = RuntimeDir();
  if (dir.empty()) return pids;
  DIR* d = opendir(dir.c_str());
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= 5 || name.size() > 14 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    const std::string digits = name.substr(0, name.size() - 5);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
    if (pid == 0 || pid == OwnPid()) continue;
    if (ProcessGone(pid)) {
      unlink((dir + name).c_str());
      continue;
    }
    pids.push_back(pid);
  }
  closedir(d);
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::optional<std::int64_t> AskPeer(std::uint32_t pid, FrameKind kind, HWND target, std::int64_t number,
                                    const std::string& text, DWORD timeoutMs) {
  if (pid == 0 || pid == OwnPid() || text.size() > kMaxText) return std::nullopt;
  const std::string dir = RuntimeDir();
  if (dir.empty()) return std::nullopt;
  const std::string path = SocketPath(dir, pid);
  sockaddr_un addr{};
  if (!FillAddress(path, addr)) return std::nullopt;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == ECONNREFUSED && ProcessGone(pid)) unlink(path.c_str());
    return std::nullopt;
  }
  std::uint32_t uid = 0;
  if (!PeerUid(fd, uid) || uid != geteuid()) return std::nullopt;

  Header h{kMagic, static_cast<std::uint32_t>(kind), target, number,
           static_cast<std::uint32_t>(text.size()), 0};
  if (!WriteAll(fd, &h, sizeof h) || (!text.empty() && !WriteAll(fd, text.data(), text.size())))
    return std::nullopt;

  using Clock = std::chrono::steady_clock;
  const auto deadline = timeoutMs == INFINITE ? Clock::time_point::max()
                                              : Clock::now() + std::chrono::milliseconds(timeoutMs);
  const bool gui = IsGuiThread();
  char answer[8];
  std::size_t got = 0;
  while (got < sizeof answer) {
    int waitMs = -1;
    if (timeoutMs != INFINITE) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      waitMs = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {SentMessagesEventFd(), POLLIN, 0}};
    const int r = poll(fds, gui ? 2 : 1, waitMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::nullopt;
    if (r == 0) continue;  // the deadline is checked above
    if (gui && (fds[1].revents & POLLIN)) DispatchSentMessages();  // sends of our own workers
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;  // the peer ended without answering
      got += static_cast<std::size_t>(n);
    }
  }
  std::int64_t value;
  std::memcpy(&value, answer, sizeof value);
  return value;
}

}  // namespace internal

using namespace internal;

DWORD detail::SetSocketGuiWaitMs(DWORD ms) { return GuiWaitMs().exchange(ms); }

detail::TFrameRead detail::ReadSocketFrame(int fd, DWORD timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  internal::Pending p;
  p.fd = fd;
  TFrameRead out;
  while (true) {
    bool dropped = false;
    if (internal::ReadSome(p, dropped)) {
      out.complete = true;
      break;
    }
    if (dropped) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
  }
  out.kind = p.header.kind;
  out.textBytes = p.text.size();
  out.textCapacity = p.text.capacity();
  return out;
}

std::string MessageSocketPath() {
  Server& s = TheServer();
  std::lock_guard lock(s.m);
  return s.running ? s.path : std::string();
}

bool StartMessageServer() {
  Server& s = TheServer();
  std::lock_guard lock(s.m);
  if (s.running) return true;
  const std::string dir = RuntimeDir();
  if (dir.empty()) return false;
  const std::string path = SocketPath(dir, OwnPid());
  sockaddr_un addr{};
  if (!FillAddress(path, addr)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  unlink(path.c_str());  // left by an ended process that had our id
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 64) != 0) {
    SetLastError(ErrorFromErrno(errno));
    close(fd);
    unlink(path.c_str());
    return false;
  }
  if (pipe2(s.stopPipe, O_CLOEXEC) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  s.listenFd = fd;
  s.path = path;
  s.thread = std::thread(AcceptLoop, fd, s.stopPipe[0]);
  s.running = true;
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(StopAtExit); });
  return true;
}

void StopMessageServer() {
  Server& s = TheServer();
  std::lock_guard lock(s.m);
  if (!s.running) return;
  s.running = false;
  unlink(s.path.c_str());
  const char c = 0;
  [[maybe_unused]] ssize_t n = write(s.stopPipe[1], &c, 1);
  if (s.thread.joinable()) {
    if (s.thread.get_id() == std::this_thread::get_id())
      s.thread.detach();
    else
      s.thread.join();
  }
  close(s.listenFd);
  close(s.stopPipe[0]);
  close(s.stopPipe[1]);
  s.listenFd = s.stopPipe[0] = s.stopPipe[1] = -1;
  s.path.clear();
}

}  // namespace win
