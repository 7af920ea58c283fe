/*
 * Checks window handles, window search and message delivery, first within one process and then
 * between this process and helper children. Handlers run on the GUI thread wherever a message
 * comes from, so a test that sends from a worker or a child has to keep that thread serving until
 * the answer is there. Handlers capture locals of their test by reference, which is why the
 * windows are destroyed before the test ends. The children report on their output, line by line,
 * and those lines also tell the parent when a child is ready.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "child.h"
#include "objects_support.h"
#include "win/runtime.h"
#include "win/text.h"
#include "win/window.h"
#include "win/wndclass.h"

namespace {

using platform_test::Child;
using platform_test::Pump;
using platform_test::PumpUntil;
using platform_test::UniqueName;

// Registered while the globals are initialised, before the tests run. The pointer is only there to
// make that call happen; GoogleTest owns the environment and deletes it.
const ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new platform_test::QtEnvironment);

// The process id fills the upper 32 bits of a handle and the lower 32 bits number the window. For
// process 1234 the base is 0x000004D200000000.
win::HWND OwnHandleBase() { return static_cast<win::HWND>(getpid()) << 32; }

TEST(Windows, HandlesCarryTheProcessAndAreNeverReused) {
  const win::HWND a = win::CreateWindowHandle("TestClassA", "Caption A", nullptr);
  const win::HWND b = win::AllocateHWnd(nullptr);
  EXPECT_EQ(a >> 32, static_cast<win::HWND>(getpid()));
  EXPECT_EQ(win::GetWindowProcessId(b), static_cast<win::DWORD>(getpid()));
  EXPECT_NE(a, b);
  EXPECT_EQ(win::GetClassName(b), "TPUtilWindow");
  EXPECT_EQ(win::GetWindowText(a), "Caption A");
  EXPECT_TRUE(win::SetWindowText(a, "Other"));
  EXPECT_EQ(win::GetWindowText(a), "Other");
  EXPECT_TRUE(win::IsWindow(a));
  EXPECT_TRUE(win::DestroyWindow(a));
  EXPECT_FALSE(win::IsWindow(a));
  EXPECT_FALSE(win::DestroyWindow(a));
  // Same class and caption as the destroyed window, yet the handle must be greater than b: numbers
  // go up and the freed one is not handed out again.
  const win::HWND c = win::CreateWindowHandle("TestClassA", "Caption A", nullptr);
  EXPECT_GT(c, b);
  EXPECT_FALSE(win::IsWindow(0));
  // This handle names the right process but a number no window here has reached, so the process
  // part alone does not make a window.
  EXPECT_FALSE(win::IsWindow(OwnHandleBase() | 0xFFFFFFF0u));
  win::DeallocateHWnd(b);
  win::DestroyWindow(c);
}

TEST(Windows, AWindowOfARegisteredClassCarriesItsName) {
  const std::string cls = UniqueName("RegisteredCls");
  win::WNDCLASS wc;
  wc.lpszClassName = cls;
  ASSERT_NE(win::RegisterClass(wc), 0);
  // The class is registered in one spelling and used in upper case. The window must report the
  // registered spelling, so the lookup ignores case and the name comes from the registration.
  const win::HWND h = win::CreateWindowHandle(win::AsciiUpper(cls), "", nullptr);
  EXPECT_EQ(win::GetClassName(h), cls);
  win::DestroyWindow(h);
  win::UnregisterClass(cls, nullptr);
}

TEST(Windows, FindWindowMatchesClassAndCaptionIgnoringCase) {
  const std::string cls = UniqueName("Cls");
  const win::HWND a = win::CreateWindowHandle(cls, "First", nullptr);
  const win::HWND b = win::CreateWindowHandle(cls, "Second", nullptr);
  // Both windows fit when only the class is given, and the one created first is the answer. Once
  // it is destroyed, the same search finds the second.
  EXPECT_EQ(win::FindWindow(cls.c_str(), nullptr), a);
  EXPECT_EQ(win::FindWindow(win::AsciiLower(cls).c_str(), "SECOND"), b);
  EXPECT_EQ(win::FindWindow(nullptr, "second"), b);
  EXPECT_EQ(win::FindWindow(cls.c_str(), "Third"), 0u);
  win::DestroyWindow(a);
  EXPECT_EQ(win::FindWindow(cls.c_str(), nullptr), b);
  win::DestroyWindow(b);
}

TEST(Messages, SendOnTheGuiThreadRunsTheHandlerAtOnce) {
  std::vector<win::UINT> seen;
  const win::HWND h = win::AllocateHWnd([&](win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    seen.push_back(msg);
    return static_cast<win::LRESULT>(wp + lp);
  });
  EXPECT_TRUE(win::IsGuiThread());
  // The handler adds its two parameters, so 2 and 3 answer 5. No event loop runs between the send
  // and the checks, so the handler must have run inside the call.
  EXPECT_EQ(win::SendMessage(h, win::WM_USER + 1, 2, 3), 5);
  EXPECT_EQ(seen, std::vector<win::UINT>{win::WM_USER + 1});
  win::DestroyWindow(h);
  // A send to a destroyed window also answers 0, which a handler could answer too; only the last
  // error tells the two apart.
  EXPECT_EQ(win::SendMessage(h, win::WM_USER, 0, 0), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Messages, SendFromAWorkerRunsOnTheGuiThreadAndReturnsTheAnswer) {
  const auto gui = std::this_thread::get_id();
  std::atomic<bool> onGui{false};
  const win::HWND h = win::AllocateHWnd([&](win::HWND, win::UINT, win::WPARAM wp, win::LPARAM) {
    onGui = std::this_thread::get_id() == gui;
    return static_cast<win::LRESULT>(wp * 2);
  });
  // The start value -1 means no answer yet. It works as a marker because the handler can only
  // answer 21 * 2 = 42 here.
  std::atomic<win::LRESULT> answer{-1};
  std::atomic<bool> workerGui{true};
  std::thread worker([&] {
    workerGui = win::IsGuiThread();
    answer = win::SendMessage(h, win::WM_USER, 21, 0);
  });
  // The worker is blocked in its send until this thread pumps. Joining it first would leave the
  // two threads waiting for each other.
  EXPECT_TRUE(PumpUntil([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_FALSE(workerGui.load());
  EXPECT_TRUE(onGui.load());
  EXPECT_EQ(answer.load(), 42);
  win::DestroyWindow(h);
}

TEST(Messages, AWaitingGuiThreadServesWorkersThroughDispatchSentMessages) {
  const auto gui = std::this_thread::get_id();
  std::atomic<bool> onGui{false};
  const win::HWND h = win::AllocateHWnd([&](win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
    onGui = std::this_thread::get_id() == gui;
    return win::LRESULT{7};
  });
  std::atomic<bool> done{false};
  std::atomic<win::LRESULT> answer{0};
  std::thread worker([&] {
    answer = win::SendMessage(h, win::WM_USER, 0, 0);
    done = true;
  });
  // The GUI thread waits for the worker without running the event loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The deadline keeps the loop from running forever if the send is not served. Each round runs
  // the sends that are waiting and then sleeps 1 ms, so the worker gets its answer without an
  // event loop.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    win::DispatchSentMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(onGui.load());
  EXPECT_EQ(answer.load(), 7);
  win::DestroyWindow(h);
}

TEST(Messages, SendMessageTimeoutGivesUpWhenTheGuiThreadDoesNotServe) {
  const win::HWND h = win::AllocateHWnd(nullptr);
  std::atomic<bool> ok{true};
  std::thread worker([&] {
    win::LRESULT r = 5;
    // The limit is 30 ms. The GUI thread is inside join() all that time, so the call can only end
    // by timing out.
    ok = win::SendMessageTimeout(h, win::WM_USER, 0, 0, 30, &r);
  });
  worker.join();  // the GUI thread never serves meanwhile
  EXPECT_FALSE(ok.load());
  Pump();  // the abandoned call is gone and runs nothing
  win::DestroyWindow(h);
}

TEST(Messages, PostQueuesOnTheEventLoop) {
  std::vector<win::WPARAM> seen;
  const win::HWND h = win::AllocateHWnd([&](win::HWND, win::UINT, win::WPARAM wp, win::LPARAM) {
    seen.push_back(wp);
    return win::LRESULT{0};
  });
  EXPECT_TRUE(win::PostMessage(h, win::WM_USER, 1, 0));
  // Joining without pumping works here because a post does not wait for the handler. It also fixes
  // the order: the worker's message 2 is queued after message 1.
  std::thread([&] { win::PostMessage(h, win::WM_USER, 2, 0); }).join();
  // Both messages are still queued at this point, the one from the GUI thread included; a post
  // never runs the handler inside the call.
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<win::WPARAM>{1, 2}));
  win::DestroyWindow(h);
  EXPECT_FALSE(win::PostMessage(h, win::WM_USER, 3, 0));
}

TEST(Messages, DefaultCloseDestroysAUtilityWindow) {
  const win::HWND h = win::AllocateHWnd(nullptr);
  // With no handler given, the default handling gets the message. For WM_CLOSE it destroys the
  // window and answers 0.
  EXPECT_EQ(win::SendMessage(h, win::WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(win::IsWindow(h));
}

TEST(Messages, AnExceptionInAHandlerStaysThere) {
  // The return type is spelled out because the body only throws; the compiler would otherwise
  // deduce void.
  const win::HWND h = win::AllocateHWnd([](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT {
    throw std::runtime_error("handler failed");
  });
  // The exception does not reach the sender, which gets 0 as its answer.
  EXPECT_EQ(win::SendMessage(h, win::WM_USER, 0, 0), 0);
  win::DestroyWindow(h);
}

TEST(PeerCredentials, OnlyTheSameUserIsServed) {
  // The two user ids must be equal. Root gets no exception on either side: 0 with 1000 is refused
  // in both orders.
  EXPECT_TRUE(win::detail::AcceptPeerCredentials(1000, 1000));
  EXPECT_TRUE(win::detail::AcceptPeerCredentials(0, 0));
  EXPECT_FALSE(win::detail::AcceptPeerCredentials(1001, 1000));
  EXPECT_FALSE(win::detail::AcceptPeerCredentials(0, 1000));
  EXPECT_FALSE(win::detail::AcceptPeerCredentials(1000, 0));
}

// ---- between processes ----

TEST(CrossProcess, TheHandlerKnowsWhereAMessageComesFrom) {
  // A plain vector is enough, since the handler runs on this thread for all three messages, even
  // the one the worker sends.
  std::vector<win::DWORD> origins;
  const win::HWND h = win::CreateWindowHandle(UniqueName("Origin"), "",
                                              [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) {
                                                origins.push_back(win::MessageSenderProcessId());
                                                return win::LRESULT(msg == win::WM_COPYDATA ? 5 : 0);
                                              });
  // Outside a handler there is no sender, which reads as 0. Sends of this process also read as 0,
  // so a handler can take any other value as a foreign process.
  EXPECT_EQ(win::MessageSenderProcessId(), 0u);
  // Sends of this process, from the GUI thread and from a worker.
  win::SendMessage(h, win::WM_USER, 0, 0);
  std::thread worker([&] { win::SendMessage(h, win::WM_USER, 0, 0); });
  // The worker's send needs this thread to pump, so the wait for the second entry comes before the
  // join.
  PumpUntil([&] { return origins.size() == 2; });
  worker.join();
  // A command from another process carries that process's id, and only while it is handled.
  Child child({OBJECTS_CHILD, "copydata", std::to_string(h), "7", "x"}, Pump);
  const auto childPid = static_cast<win::DWORD>(child.Pid());
  // The child prints the answer it got. The handler gives 5 only for WM_COPYDATA, so this line
  // also shows that the message kind survived the trip. Pump is handed to the child helper because
  // the handler has to run here while the test waits for the line.
  EXPECT_EQ(child.ReadLine(), "answer 5");
  EXPECT_EQ(child.Wait(), 0);
  ASSERT_EQ(origins.size(), 3u);
  EXPECT_EQ(origins[0], 0u);
  EXPECT_EQ(origins[1], 0u);
  EXPECT_EQ(origins[2], childPid);
  EXPECT_EQ(win::MessageSenderProcessId(), 0u);
  win::DestroyWindow(h);
}

TEST(CrossProcess, ChildsCopyDataReachesAParentWindowOnTheGuiThread) {
  const auto gui = std::this_thread::get_id();
  std::string received;
  std::uintptr_t number = 0;
  bool onGui = false;
  const win::HWND h = win::CreateWindowHandle(UniqueName("Parent"), "",
                                              [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) {
                                                if (msg != win::WM_COPYDATA) return win::LRESULT{0};
                                                const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
                                                number = cds->dwData;
                                                // The length is taken from cbData, so the text does
                                                // not need a closing zero byte. It is copied out
                                                // here, while the message is being handled.
                                                received.assign(static_cast<const char*>(cds->lpData), cds->cbData);
                                                onGui = std::this_thread::get_id() == gui;
                                                return win::LRESULT{4321};
                                              });
  Child child({OBJECTS_CHILD, "copydata", std::to_string(h), "1234", "a=1"}, Pump);
  EXPECT_EQ(child.ReadLine(), "answer 4321");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(number, 1234u);
  EXPECT_EQ(received, "a=1");
  EXPECT_TRUE(onGui);
  win::DestroyWindow(h);

  // A window that is gone answers 0.
  Child again({OBJECTS_CHILD, "copydata", std::to_string(h), "1234", "a=1"}, Pump);
  EXPECT_EQ(again.ReadLine(), "answer 0");
  EXPECT_EQ(again.Wait(), 0);
}

TEST(CrossProcess, ParentFindsTalksToAndClosesAChildsWindow) {
  const std::string cls = UniqueName("ChildCls");
  Child child({OBJECTS_CHILD, "window", cls, "Child caption"});
  const std::string line = child.ReadLine();
  // The assertion ends the test before std::stoull can throw on a line without a number. The
  // handle starts after the five characters of "hwnd ".
  ASSERT_EQ(line.rfind("hwnd ", 0), 0u) << line;
  const win::HWND h = std::stoull(line.substr(5));
  EXPECT_EQ(win::GetWindowProcessId(h), static_cast<win::DWORD>(child.Pid()));

  EXPECT_EQ(win::FindWindow(cls.c_str(), nullptr), h);
  EXPECT_EQ(win::FindWindow(cls.c_str(), "child CAPTION"), h);
  EXPECT_EQ(win::FindWindow(cls.c_str(), "other"), 0u);
  EXPECT_TRUE(win::IsWindow(h));
  // The next number in the same living process: the child has to be right about its own windows,
  // not merely be reachable.
  EXPECT_FALSE(win::IsWindow(h + 1));

  std::string text = "b=2";
  // The structure only points at the text, so both have to live until the send returns. The size
  // is 3 for "b=2", without the closing zero byte.
  win::COPYDATASTRUCT cds;
  cds.dwData = 99;
  cds.cbData = static_cast<win::DWORD>(text.size());
  cds.lpData = text.data();
  // 77 is the child's own answer. The line it prints next proves that the number and the text
  // arrived unchanged.
  EXPECT_EQ(win::SendMessage(h, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&cds)), 77);
  EXPECT_EQ(child.ReadLine(), "copydata 99 b=2");
  // Messages that are not text commands do not leave the process.
  EXPECT_EQ(win::SendMessage(h, win::WM_USER, 1, 2), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(win::PostMessage(h, win::WM_USER, 1, 2));
  EXPECT_FALSE(win::ActivateWindow(h));  // no form behind it

  // Unlike WM_USER above, a posted WM_CLOSE does cross to the other process. The child reports it,
  // ends with code 0 and takes its socket file with it.
  EXPECT_TRUE(win::PostMessage(h, win::WM_CLOSE, 0, 0));
  EXPECT_EQ(child.ReadLine(), "close");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(win::IsWindow(h));
  platform_test::ExpectNothingLeft(std::to_string(child.Pid()) + ".sock");
}

TEST(CrossProcess, APostedCloseIsAnsweredBeforeTheWindowCanEndItsProcess) {
  const std::string cls = UniqueName("ExitCls");
  Child child({OBJECTS_CHILD, "window-exit", cls});
  const std::string line = child.ReadLine();
  ASSERT_EQ(line.rfind("hwnd ", 0), 0u) << line;
  const win::HWND h = std::stoull(line.substr(5));
  const std::string sock = std::to_string(child.Pid()) + ".sock";
  // This child ends its process while handling the close, with exit code 3. The post must still
  // return true, so the child has to confirm the message before it runs the handler.
  EXPECT_TRUE(win::PostMessage(h, win::WM_CLOSE, 0, 0));
  EXPECT_EQ(child.Wait(), 3);
  EXPECT_FALSE(win::IsWindow(h));  // and the ended process's socket goes
  platform_test::ExpectNothingLeft(sock);
}

TEST(CrossProcess, TheHandleOfAKilledChildIsNoWindow) {
  const std::string cls = UniqueName("ChildCls");
  Child child({OBJECTS_CHILD, "window", cls, "x"});
  const std::string line = child.ReadLine();
  ASSERT_EQ(line.rfind("hwnd ", 0), 0u) << line;
  const win::HWND h = std::stoull(line.substr(5));
  const std::string sock = std::to_string(child.Pid()) + ".sock";
  EXPECT_TRUE(win::IsWindow(h));
  // A killed child cannot clean up after itself. Its handle still carries its process id, so each
  // call below has to notice that nobody is behind it.
  child.Kill();
  EXPECT_FALSE(win::IsWindow(h));
  EXPECT_EQ(win::SendMessage(h, win::WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(win::FindWindow(cls.c_str(), nullptr), 0u);
  // No socket of the killed child may be left in the runtime folder once the calls above have
  // dealt with its dead handle.
  EXPECT_TRUE(platform_test::EntriesWith(win::RuntimeDir(), sock).empty());
}

}  // namespace
