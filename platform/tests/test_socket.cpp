// The process's socket under hostile senders of the same user: frames that arrive slowly or
// never, lengths that promise more than comes, and a GUI thread that does not answer.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "objects_support.h"
#include "win/debugout.h"
#include "win/window.h"

namespace {

using platform_test::PumpUntil;
using platform_test::UniqueName;
using Clock = std::chrono::steady_clock;

const ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new platform_test::QtEnvironment);

// The frame header of the socket: magic "CVF1", kind, target, number, text length.
struct Header {
  std::uint32_t magic = 0x31465643;
  std::uint32_t kind = 0;
  std::uint64_t target = 0;
  std::int64_t number = 0;
  std::uint32_t textLength = 0;
  std::uint32_t reserved = 0;
};
static_assert(sizeof(Header) == 32);
constexpr std::uint32_t kCopyData = 1, kFindWindow = 5;

std::string Frame(std::uint32_t kind, std::uint64_t target, std::int64_t number, const std::string& text,
                  std::uint32_t claimedLength = UINT32_MAX) {
  Header h;
  h.kind = kind;
  h.target = target;
  h.number = number;
  h.textLength = claimedLength == UINT32_MAX ? static_cast<std::uint32_t>(text.size()) : claimedLength;
  std::string f(reinterpret_cast<const char*>(&h), sizeof h);
  return f + text;
}

// A connection to this process's own socket.
struct TConn {
  int fd = -1;
  TConn() {
    const std::string path = win::MessageSocketPath();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~TConn() {
    if (fd >= 0) close(fd);
  }
  bool Send(const std::string& bytes) const {
    return fd >= 0 && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // The answer; nullopt when the receiver closed without one or nothing came in time.
  std::optional<std::int64_t> Answer(int timeoutMs) const {
    char buf[8];
    std::size_t got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < sizeof buf) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t n = recv(fd, buf + got, sizeof buf - got, 0);
      if (n <= 0) return std::nullopt;
      got += static_cast<std::size_t>(n);
    }
    std::int64_t v;
    std::memcpy(&v, buf, sizeof v);
    return v;
  }
  // Waits until the receiver ends the connection; false when it still stands at the end.
  bool ClosedByPeer(int timeoutMs) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
  }
};

std::size_t ResidentBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

std::string FindText(const std::string& cls) { return cls + std::string(1, '\0'); }

TEST(MessageSocket, AFrameThatTricklesIsDroppedAtItsDeadline) {
  const std::string cls = UniqueName("Trickle");
  const win::HWND h = win::CreateWindowHandle(cls, "", nullptr);
  const std::string frame = Frame(kFindWindow, 0, 1, FindText(cls));
  TConn c;
  ASSERT_GE(c.fd, 0);
  const auto begun = Clock::now();
  std::atomic<bool> stop{false};
  // One byte a second: the frame would be whole after about 40 s.
  std::thread dripper([&] {
    for (char ch : frame) {
      if (stop || send(c.fd, &ch, 1, MSG_NOSIGNAL) != 1) return;
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  EXPECT_TRUE(c.ClosedByPeer(30000));
  const auto took = Clock::now() - begun;
  stop = true;
  dripper.join();
  EXPECT_GE(took, std::chrono::seconds(4));   // the frame's time, not less
  EXPECT_LT(took, std::chrono::seconds(30));  // and not the whole trickle
  win::DestroyWindow(h);
}

TEST(MessageSocket, SixtyFourTricklingSendersLeaveTheSocketServing) {
  const std::string cls = UniqueName("Busy");
  std::atomic<int> handled{0};
  const win::HWND h = win::CreateWindowHandle(cls, "", [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) {
    if (msg != win::WM_COPYDATA) return win::LRESULT{0};
    ++handled;
    return static_cast<win::LRESULT>(reinterpret_cast<const win::COPYDATASTRUCT*>(lp)->dwData);
  });
  const std::size_t before = ResidentBytes();
  // Each claims a 16 MiB text and sends one byte of it.
  std::vector<std::unique_ptr<TConn>> hostile;
  for (int i = 0; i < 64; ++i) {
    hostile.push_back(std::make_unique<TConn>());
    ASSERT_GE(hostile.back()->fd, 0);
    ASSERT_TRUE(hostile.back()->Send(Frame(kCopyData, h, 1360, "x", 16u << 20)));
  }
  // A well-behaved sender is answered while they wait.
  TConn find;
  ASSERT_TRUE(find.Send(Frame(kFindWindow, 0, 1, FindText(cls))));
  EXPECT_EQ(find.Answer(2000), static_cast<std::int64_t>(h));
  std::optional<std::int64_t> answer;
  std::thread sender([&] {
    TConn c;
    if (c.Send(Frame(kCopyData, h, 1360, "FunCode=X"))) answer = c.Answer(2000);
  });
  EXPECT_TRUE(PumpUntil([&] { return handled.load() == 1; }, 2000));
  sender.join();
  EXPECT_EQ(answer, 1360);
  // Nothing of the claimed lengths was allocated.
  EXPECT_LT(ResidentBytes(), before + (std::size_t{64} << 20));
  // The hostile senders are dropped at their deadline.
  for (const auto& c : hostile) EXPECT_TRUE(c->ClosedByPeer(30000));
  EXPECT_EQ(handled.load(), 1);
  win::DestroyWindow(h);
}

TEST(MessageSocket, AGuiThreadThatDoesNotAnswerIsWaitedForOnlyUpToTheLimit) {
  const win::DWORD saved = win::detail::SetSocketGuiWaitMs(300);
  std::vector<std::string> lines;
  std::mutex linesMutex;
  win::SetDebugOutputSink([&](std::string_view line) {
    std::lock_guard lock(linesMutex);
    lines.emplace_back(line);
  });
  std::atomic<bool> answered{false};
  bool sawAnswerWhileRunning = false;
  const win::HWND h = win::CreateWindowHandle(UniqueName("Stuck"), "", [&](win::HWND, win::UINT msg, win::WPARAM,
                                                                          win::LPARAM) {
    if (msg != win::WM_COPYDATA) return win::LRESULT{0};
    // A handler that keeps the GUI thread (a modal dialog would) until the sender has its answer.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!answered && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sawAnswerWhileRunning = answered;
    return win::LRESULT{7};
  });
  std::optional<std::int64_t> answer;
  std::thread sender([&] {
    TConn c;
    if (c.Send(Frame(kCopyData, h, 1360, "a=1"))) answer = c.Answer(30000);
    answered = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return answered.load(); }, 30000));
  sender.join();
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(sawAnswerWhileRunning);
  // And a sender whose command is never started is answered 0 too, the command dropped.
  answered = false;
  std::thread idle([&] {
    TConn c;
    if (c.Send(Frame(kCopyData, h, 1360, "b=2"))) answer = c.Answer(30000);
    answered = true;
  });
  idle.join();  // the GUI thread does not serve meanwhile
  EXPECT_EQ(answer, 0);
  win::SetDebugOutputSink({});
  {
    std::lock_guard lock(linesMutex);
    std::vector<std::string> socketLines;
    for (const std::string& l : lines)
      if (l.find("message socket: WM_COPYDATA 1360") != std::string::npos) socketLines.push_back(l);
    ASSERT_EQ(socketLines.size(), 2u);
    EXPECT_NE(socketLines[0].find("answered 0"), std::string::npos) << socketLines[0];
  }
  win::detail::SetSocketGuiWaitMs(saved);
  win::DestroyWindow(h);
}

}  // namespace
