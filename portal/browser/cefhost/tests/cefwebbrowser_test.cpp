// The host control against the tests' host library: one host window for two addresses, the
// start record it hands over, docking, pop-out, cookies, scripts, the host's commands and
// events, freeing, the factory, and the binding's errors.
#include "browser/cefhost/cefwebbrowser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/paramstr.h"
#include "browser/cefhost/wickviewlib.h"
#include "fake_wickview.h"
#include "win/library.h"
#include "win/widgets.h"

namespace {

using namespace corvell::cefhost;
using corvell::OSInTAB;

// Each pass runs a nested event loop for about 10 ms, so posted messages, timers and deferred
// deletions get handled while the test waits. The condition is tested before the clock: one that
// already holds returns true without running the loop.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// The binding is shared by the tests of the fixture, so the library is loaded once for the
// process.
TWickview& FakeLibrary() {
  static TWickview library(FAKE_WICKVIEW);
  return library;
}

// Reaches the log through an export that the binding doesn't know. The reference leads to the
// library's own static record, so a write here, such as makeWindow = false, changes how the fake
// behaves. This relies on a second load of the same file giving the module that is already loaded.
TFakeLog& Fake() {
  auto proc = reinterpret_cast<void* (*)()>(win::GetProcAddress(win::LoadLibrary(FAKE_WICKVIEW), "FakeHostLog"));
  return *static_cast<TFakeLog*>(proc());
}

struct Raised {
  int type;
  std::string name, params;
};

class CefWebBrowser : public ::testing::Test {
 protected:
  // The log outlives a test, so it is replaced here. Otherwise the counts, the calls and a cleared
  // makeWindow would carry over into the next test.
  void SetUp() override {
    FakeLibrary().getPProcData(1);  // loads the library
    Fake() = TFakeLog{};
    owner_ = std::make_unique<QWidget>();
    owner_->resize(400, 300);
    // The owner is the control's Qt parent and deletes it with itself. A test that deletes the
    // control sooner must use plain delete, which also takes it off the parent's list.
    control_ = new TCefWebBrowser(owner_.get(), &FakeLibrary());
    control_->resize(320, 200);
  }
  // Hidden widgets get their resize events only when shown; the first one makes the host.
  void Show() { owner_->show(); }
  // Kept out of SetUp so that a test can first see what the control does with no handler. The
  // parameters are stored as a copy and left unchanged for the control.
  void Handle() {
    control_->WebBrowserEvent = [this](QWidget* sender, int type, const std::string& name, std::string& params) {
      EXPECT_EQ(sender, control_);
      raised_.push_back({type, name, params});
    };
  }
  // The message itself carries no data: type, name and parameters travel in the library's event
  // buffer. SendMessage returns only after the control has handled the message, so the same buffer
  // then holds its answer, which is returned.
  std::string SendEvent(int type, const std::string& name, const std::string& params) {
    std::uint8_t* data = FakeLibrary().getPProcData(1);
    WriteEventData(data, kEventDataSize, type, name, params);
    EXPECT_EQ(win::SendMessage(control_->PanelWindow(), kMsgHostEvent, 0, 0), 1);
    return ReadEventData(data, kEventDataSize).params;
  }
  // Compares the whole text, so a test must spell a call exactly as the fake formats it, with the
  // same order of arguments and single spaces between them.
  bool Called(const std::string& call) const {
    for (const auto& c : Fake().calls)
      if (c == call) return true;
    return false;
  }

  std::unique_ptr<QWidget> owner_;
  TCefWebBrowser* control_ = nullptr;
  std::vector<Raised> raised_;
};

// The steps form one sequence over a single host window, and later checks depend on the sizes,
// handles and web identifier left by the earlier ones.
TEST_F(CefWebBrowser, OneHostWindowDockedForTwoAddresses) {
  control_->bHidePageControl = true;
  control_->framecode = "ABCD";
  Show();
  EXPECT_EQ(Fake().creates, 1) << "the first resize makes the host";
  control_->SetUrl("http://127.0.0.1/a");
  control_->bHideToolBar = true;  // stored only: the host has its start record
  control_->SetUrl("http://127.0.0.1/b");
  EXPECT_EQ(Fake().creates, 1);
  // The 1 after the name says that the handle passed was the fake's own host window; the last 0 is
  // useIe.
  EXPECT_TRUE(Called("OpenUrlEx 1 http://127.0.0.1/a 0"));
  EXPECT_TRUE(Called("OpenUrlEx 1 http://127.0.0.1/b 0"));
  const win::HWND panel = control_->PanelWindow();
  EXPECT_TRUE(Called("msg 3025 " + std::to_string(panel) + " 1"));
  EXPECT_EQ(Fake().lastParent, panel);
  // The record is the one from the single create, so it shows the options as they stood at the
  // first resize. The code field at 5020 keeps three characters: "ABCD" is read back as "ABC".
  ASSERT_EQ(Fake().lastStart.size(), kStartRecordSize);
  EXPECT_EQ(ReadUInt32(Fake().lastStart.data(), 0), HandleField(panel));
  EXPECT_EQ(ReadUInt32(Fake().lastStart.data(), 12), HandleField(panel));
  EXPECT_EQ(Fake().lastStart[20], 1);
  EXPECT_EQ(Fake().lastStart[21], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Fake().lastStart[5020])), "ABC");

  // Docked: the host window fills the panel.
  EXPECT_EQ(control_->HostWindow(), Fake().host);
  QWidget* host = win::WidgetOf(Fake().host);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->parentWidget(), control_);
  EXPECT_TRUE(Called("msg 3029 1 1"));
  control_->resize(300, 150);
  // The host had the panel's earlier size, so this proves that it follows a later resize as well.
  EXPECT_EQ(host->geometry(), QRect(0, 0, 300, 150));

  // Popped out and docked back.
  control_->PopOut(10, 20, 200, 100);
  EXPECT_TRUE(control_->PoppedOut());
  EXPECT_EQ(host->parentWidget(), nullptr);
  EXPECT_TRUE(Called("msg 2037 1 " + std::to_string(panel)));
  control_->resize(310, 160);
  EXPECT_EQ(host->size(), QSize(200, 100)) << "a popped-out host keeps its own size";
  control_->DockBack();
  EXPECT_FALSE(control_->PoppedOut());
  EXPECT_EQ(host->parentWidget(), control_);
  // The panel became 310 by 160 while the host was out, so docking must take the current size and
  // not the one from before the pop-out.
  EXPECT_EQ(host->geometry(), QRect(0, 0, 310, 160));
  EXPECT_TRUE(Called("msg 2037 2 " + std::to_string(panel)));

  // Cookies travel as WM_COPYDATA 2039 with the terminating zero.
  EXPECT_TRUE(control_->SetCookies("a=1;b=2"));
  // Seven characters and the zero make the 8 bytes counted here.
  EXPECT_TRUE(Called("copydata 2039 a=1;b=2 8"));

  // Scripts go to the current web identifier unless one is given.
  Handle();
  // The event's WebID=5 becomes the current identifier, which a script given 0 then uses; 9 is
  // passed on as it is. The 7 returned is the fake's fixed answer.
  SendEvent(kHostEventTitle, "OnTitleChange", "Text=t;WebID=5");
  EXPECT_EQ(control_->ExecuteScript(0, "x()"), 7);
  EXPECT_EQ(control_->ExecuteScript(9, "y()"), 7);
  EXPECT_TRUE(Called("ExecuteJavaScript 5 x()"));
  EXPECT_TRUE(Called("ExecuteJavaScript 9 y()"));

  // Freeing: 3029 (2, 2), the host out of the panel, 3027 posted with offsets 8 and 4.
  bool freed = false;
  control_->OnFreeEvent = [&](TCefWebBrowser* c) { freed = c != nullptr; };
  // The handle is copied first because the checks after the delete still need it, when the control
  // can no longer be asked.
  const win::HWND hostHandle = Fake().host;
  delete control_;
  control_ = nullptr;
  EXPECT_TRUE(freed);
  EXPECT_TRUE(Called("msg 3029 2 2"));
  // Both numbers come from the result record the fake filled in: the host's handle and the value
  // 5. The message is posted, so it arrives only once an event loop runs.
  ASSERT_TRUE(WaitFor([&] { return Called("msg 3027 " + std::to_string(HandleField(hostHandle)) + " 5"); }));
  EXPECT_TRUE(WaitFor([&] { return !win::IsWindow(hostHandle); }));
}

TEST_F(CefWebBrowser, WithoutHostWindowNothingDocks) {
  // Must be set before Show(), since the first resize already asks the library for a host.
  Fake().makeWindow = false;
  Show();
  control_->SetUrl("http://127.0.0.1/a");
  EXPECT_EQ(control_->HostWindow(), 0u);
  // The address is still handed to the library, with a zero handle, which the fake logs as 0.
  // Scripts and cookies are refused instead: 0 and not the fake's 7, and false.
  EXPECT_TRUE(Called("OpenUrlEx 0 http://127.0.0.1/a 0"));
  EXPECT_EQ(control_->ExecuteScript(1, "x()"), 0);
  EXPECT_FALSE(control_->SetCookies("a=1"));
}

TEST_F(CefWebBrowser, HostCommandsAndEvents) {
  Show();
  control_->SetUrl("http://127.0.0.1/");
  const win::HWND panel = control_->PanelWindow();
  EXPECT_EQ(SendEvent(kHostEventTitle, "OnTitleChange", "Text=t"), "NONEWebBrowserEvent");
  win::SendMessage(panel, kMsgHostCommand, 1, 0);
  EXPECT_TRUE(raised_.empty());

  Handle();
  // Sent and not posted, so the three events are in the list, in order, when the loop ends.
  // Command n is raised as type 1000 + n.
  for (win::WPARAM w : {1, 2, 3}) win::SendMessage(panel, kMsgHostCommand, w, 0);
  ASSERT_EQ(raised_.size(), 3u);
  EXPECT_EQ(raised_[0].type, 1001);
  EXPECT_EQ(raised_[0].name, "MinWindow");
  EXPECT_EQ(raised_[1].type, 1002);
  EXPECT_EQ(raised_[1].name, "MaxWindow");
  EXPECT_EQ(raised_[2].type, 1003);
  EXPECT_EQ(raised_[2].name, "CloseWindow");
  EXPECT_EQ(raised_[2].params, "");

  // 4: activated, then 2358 (101, panel) to the reply window by way of 1090.
  std::vector<std::pair<win::WPARAM, win::LPARAM>> replies;
  const win::HWND reply = win::AllocateHWnd([&](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    if (msg == kMsgActivateDone) replies.emplace_back(w, l);
    return win::LRESULT{0};
  });
  win::SendMessage(panel, kMsgHostCommand, 4, static_cast<win::LPARAM>(reply));
  ASSERT_TRUE(WaitFor([&] { return !replies.empty(); }));
  EXPECT_EQ(replies[0].first, 101u);
  EXPECT_EQ(static_cast<win::HWND>(replies[0].second), panel);
  // The window's handler writes to the local list by reference, so the window goes before the list
  // does.
  win::DeallocateHWnd(reply);

  // A scheme event: posted, then raised as 90000001 with the parameters.
  raised_.clear();
  const std::string out = SendEvent(kHostEventNavigate, "OnBeforeNavigate2", "URL=tavrin://refresh/x;WebID=4");
  EXPECT_EQ(brantle::ReadParamValue(out, "Cancel"), "1");
  EXPECT_TRUE(raised_.empty());
  ASSERT_TRUE(WaitFor([&] { return !raised_.empty(); }));
  EXPECT_EQ(raised_[0].type, kEventScript);
  EXPECT_EQ(raised_[0].name, "refresh");
  const auto id = std::stoll(brantle::ReadParamValue(raised_[0].params, "funParams"));
  EXPECT_EQ(*control_->Segments(id), std::vector<std::string>{"x"});
  EXPECT_EQ(control_->WebId(), 4);
  // A forged record key finds nothing.
  win::SendMessage(panel, kMsgAsyncEvent, 0, 987654);
  EXPECT_EQ(raised_.size(), 1u);
}

TEST_F(CefWebBrowser, FactoryTakesFlagsAndParameters) {
  THostControlFlags flags;
  flags.hidePageControl = false;
  flags.hideToolBar = false;
  flags.hideNativate = true;
  bool called = false;
  // The text holds name=value pairs parted by semicolons; a value of 1 turns a switch on and 0
  // turns it off, as popURLMax and DisabledGpu show.
  TCefWebBrowser* c = CreateMultiProcBrowserControl(
      owner_.get(), flags, OSInTAB, true, [&](QWidget*, int, const std::string&, std::string&) { called = true; },
      "HideWebBoarder=2;framecode=B02;popURLMax=1;SingProc=1;DisabledGpu=0", &FakeLibrary());
  EXPECT_EQ(c->parentWidget(), owner_.get());
  ASSERT_NE(owner_->layout(), nullptr);
  EXPECT_GE(owner_->layout()->indexOf(c), 0);
  EXPECT_FALSE(c->bHidePageControl);
  EXPECT_TRUE(c->bHideHeadBar);
  EXPECT_TRUE(c->bHideNativate);
  EXPECT_EQ(c->OpenMode, OSInTAB);
  EXPECT_TRUE(c->bUseIe);
  EXPECT_EQ(c->bHideWebBoarder, 2);
  EXPECT_EQ(c->framecode, "B02");
  EXPECT_TRUE(c->PopMax);
  EXPECT_TRUE(c->SingProc);
  EXPECT_FALSE(c->DisabledGpu);
  ASSERT_TRUE(c->WebBrowserEvent);
  std::string p;
  c->WebBrowserEvent(c, 1, "x", p);
  EXPECT_TRUE(called);
  // With an empty text the border setting stays 0 and PopMax stays false, so the first control's
  // values don't leak into the second.
  TCefWebBrowser* d = CreateMultiProcBrowserControl(owner_.get(), flags, OSInTAB, false, {}, "", &FakeLibrary());
  EXPECT_EQ(d->bHideWebBoarder, 0);
  EXPECT_FALSE(d->PopMax);
}

TEST(CefWickviewBinding, MissingLibraryAndExport) {
  // Constructing a binding loads nothing, so even a path that doesn't exist is accepted here and
  // the error comes with the first call.
  TWickview missing("/nonexistent/CefLib/Wickview.so");
  try {
    missing.getPProcData(1);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "/nonexistent/CefLib/Wickview.so未找到！");
  }
  TWickview empty(EMPTY_WICKVIEW);
  try {
    empty.getPProcData(1);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // A missing library is reported with its full path, a missing export with the file's bare
    // name.
    EXPECT_EQ(std::string(e.what()), "Wickview.so的函数getPProcData未找到！");
  }
  QWidget owner;
  auto* control = new TCefWebBrowser(&owner, &empty);
  EXPECT_THROW(control->SetUrl("http://127.0.0.1/"), std::runtime_error);
  EXPECT_THROW(control->SetUrl("http://127.0.0.1/"), std::runtime_error) << "a later try fails the same way";
}

}  // namespace
