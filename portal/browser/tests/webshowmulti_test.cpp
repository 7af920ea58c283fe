// The multi-process browser and the "ie" host control: without an owner the browser program
// (a stand-in that records its arguments, in the common browser folder) gets the resolved
// settings; with an owner the host control (against the tests' host library) is made once
// and later calls change only its cookies and address; the log line hides the cookies.
#include "browser/webshowmultiproc.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "browser/cefhost/cefwebbrowser.h"
#include "browser/webshow.h"
#include "hosting/containercfg.h"
#include "fake_wickview.h"
#include "tempdir.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace {

namespace fs = std::filesystem;
using corvell::cefhost::TCefWebBrowser;

// Runs a nested Qt event loop in slices of 20 ms, so queued events are still handled while the
// test waits. The condition is tested before the clock, so one that already holds returns at once,
// and a late success is still accepted if it is seen before the timeout test.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Reaches the log through the library's own FakeHostLog export. It returns a reference, so
// assigning to Fake() or clearing its calls changes the record inside the library and not a copy.
TFakeLog& Fake() {
  auto proc = reinterpret_cast<void* (*)()>(win::GetProcAddress(win::LoadLibrary(FAKE_WICKVIEW), "FakeHostLog"));
  return *static_cast<TFakeLog*>(proc());
}

// Splits at semicolons and keeps the order. An empty text gives no items and a trailing semicolon
// adds none, but two in a row give an empty item between them.
std::vector<std::string> Items(const std::string& params) {
  std::vector<std::string> items;
  std::stringstream in(params);
  for (std::string item; std::getline(in, item, ';');) items.push_back(item);
  return items;
}

// Compared as a whole list, so the order counts as well as the values. The frame code is the one
// SetUp sets.
const std::vector<std::string> kProgramDefaults = {
    "OpenMode=2",   "HidePageControl=0", "HideHeadBar=1", "HideStatusBar=1",
    "framecode=A02", "HideNativate=0",   "HideToolBar=0",
};

class WebShowMulti : public ::testing::Test {
 protected:
  // The common root has to be set before GetCommonBrowserDir is asked for the folder. The file
  // names are appended to that folder directly, so the text it returns must end in a separator.
  void SetUp() override {
    win::SetCommonRoot(common_.path());
    win::SetInstallDir(install_.path());
    brantle::FreeZevoLog();
    brantle::SetFrameAppCode("A02");
    // The host library and the browser program are found in the common browser folder.
    const std::string dir = corvell::GetCommonBrowserDir();
    fs::create_directories(dir);
    fs::create_symlink(FAKE_WICKVIEW, dir + "Wickview.so");
    fs::copy_file(ARGV_CHILD, dir + "Wickhost");
    // Starts each test from an empty record, because the assertions on creates and calls are
    // absolute and would otherwise include what earlier tests did.
    Fake() = TFakeLog{};
    argv_ = out_ / "argv.txt";
    // The started program inherits this variable and writes its arguments to the named file. The
    // file's existence is therefore also the sign that the program ran.
    setenv("CEFHOST_ARGV_FILE", argv_.c_str(), 1);
  }
  // Undoes the process-wide settings, namely environment, debug flag, log and roots, while the
  // temporary folders still exist. The fixture's members are destroyed only after this returns.
  void TearDown() override {
    unsetenv("CEFHOST_ARGV_FILE");
    brantle::SetDebug(false);
    brantle::FreeZevoLog();
    win::SetCommonRoot("");
    win::SetInstallDir("");
  }
  // The started program's arguments (its first line is its folder).
  std::vector<std::string> ProgramArguments() {
    // EXPECT lets the function go on after a timeout, and the result is then an empty list.
    // Callers assert the size before they index it.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(argv_); })) << "the browser program did not run";
    std::ifstream in(argv_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Drops the folder line, which leaves the mode, the address and the parameter text. An empty
    // argument still counts, as a blank line.
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
  // Lists direct children only, in the order of the owner's child list. Tests use this to count
  // the controls on an owner and to index a particular one.
  std::vector<TCefWebBrowser*> Controls(QWidget& owner) {
    const auto found = owner.findChildren<TCefWebBrowser*>(Qt::FindDirectChildrenOnly);
    return std::vector<TCefWebBrowser*>(found.begin(), found.end());
  }
  // Needs the whole recorded text to match, including the numbers at its end.
  bool Called(const std::string& call) const {
    for (const auto& c : Fake().calls)
      if (c == call) return true;
    return false;
  }
  // What the host was handed, without the control's own window messages.
  std::vector<std::string> Exchanged() const {
    std::vector<std::string> out;
    // Searching backwards from position 0 can only match at the start, so this drops entries that
    // begin with "msg " and keeps those that merely contain it.
    for (const auto& c : Fake().calls)
      if (c.rfind("msg ", 0) != 0) out.push_back(c);
    return out;
  }
  std::string LogText() {
    std::ifstream in(brantle::ZevoLog().CurrentFileName());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  platform_test::TempDir common_, install_, out_;
  std::string argv_;
};

TEST_F(WebShowMulti, WithoutOwnerTheProgramGetsTheResolvedSettings) {
  std::string params;
  // The parameter text is passed by reference and comes back resolved. The same list is expected
  // in the caller's string and in the program's third argument.
  corvell::IncMultiProcWebBrowser(nullptr, "http://127.0.0.1/page", false, {}, params);
  EXPECT_EQ(Items(params), kProgramDefaults);
  const auto args = ProgramArguments();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "CEF");
  EXPECT_EQ(args[1], "http://127.0.0.1/page");
  EXPECT_EQ(Items(args[2]), kProgramDefaults);
  // Shows that this path starts a program and makes no host window in this process.
  EXPECT_EQ(Fake().creates, 0);
}

TEST_F(WebShowMulti, WithoutOwnerGivenValuesStayAndTheFrameCodeIsThePortals) {
  // Covers three cases at once: a valid value is kept, an unreadable OpenMode becomes 2, and a
  // given frame code is replaced by the portal's.
  std::string params = "HideToolBar=1;OpenMode=x;framecode=Z99;Title=t";
  corvell::IncMultiProcWebBrowserByHandle(0, "http://127.0.0.1/p", true, params);
  const auto args = ProgramArguments();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "IE");
  // Keys that were given hold their places, with Title untouched, and the missing defaults follow
  // in their usual order.
  EXPECT_EQ(Items(args[2]), (std::vector<std::string>{"HideToolBar=1", "OpenMode=2", "framecode=A02", "Title=t",
                                                       "HidePageControl=0", "HideHeadBar=1", "HideStatusBar=1",
                                                       "HideNativate=0"}));
}

TEST_F(WebShowMulti, OwnerKeepsOneControlAndLaterCallsChangeOnlyCookiesAndAddress) {
  QWidget owner;
  owner.resize(400, 300);
  // In the parameter text &eq% stands for an equals sign and &lim% for a semicolon, so a cookie
  // list can travel as one item. This one decodes to sid=1;uid=7.
  std::string first = "cookies=sid&eq%1&lim%uid&eq%7";
  corvell::IncMultiProcWebBrowser(&owner, "http://127.0.0.1/a", false, {}, first);
  EXPECT_EQ(first, "cookies=sid&eq%1&lim%uid&eq%7;framecode=A02") << "with an owner only the frame code is set";
  auto controls = Controls(owner);
  ASSERT_EQ(controls.size(), 1u);
  TCefWebBrowser* control = controls[0];
  EXPECT_EQ(Fake().creates, 1);
  EXPECT_TRUE(control->bHidePageControl);
  EXPECT_TRUE(control->bHideHeadBar);
  EXPECT_TRUE(control->bHideStatusBar);
  EXPECT_FALSE(control->bHideNativate);
  // The control hides the tool bar by default, whereas the program's default is HideToolBar=0. The
  // two routes have separate defaults.
  EXPECT_TRUE(control->bHideToolBar);
  EXPECT_EQ(control->OpenMode, corvell::OSInSelf);
  EXPECT_FALSE(control->bUseIe);
  EXPECT_EQ(control->framecode, "A02");
  EXPECT_TRUE(Called("OpenUrlEx 1 http://127.0.0.1/a 0"));
  EXPECT_EQ(corvell::WebShowProcManager().FindOwnerControl(&owner), control) << "registered for the owner";
  // The first control had no host window before its first page: the cookies follow it.
  EXPECT_TRUE(Called("copydata 2039 sid=1;uid=7 12"));

  // Clears only the list of calls. The creates counter runs on, so the later expectations of 1 and
  // 2 are totals for the whole test.
  Fake().calls.clear();
  // Asks for a visible tool bar, another open mode and, through the flag in the call, the IE
  // engine. The checks below show that the reused control takes none of them.
  std::string second = "cookies=sid&eq%2;HideToolBar=0;OpenMode=2";
  corvell::IncMultiProcWebBrowser(&owner, "http://127.0.0.1/b", true, {}, second);
  EXPECT_EQ(Controls(owner), controls);
  EXPECT_EQ(Fake().creates, 1) << "the host window is made once";
  // On a reused control the cookies go before the address, the reverse of the first call. The
  // final 0 shows that the engine choice of the first call still holds.
  EXPECT_EQ(Exchanged(), (std::vector<std::string>{"copydata 2039 sid=2 6", "OpenUrlEx 1 http://127.0.0.1/b 0"}));
  EXPECT_TRUE(control->bHideToolBar) << "a reused control keeps its settings";
  EXPECT_EQ(control->OpenMode, corvell::OSInSelf);
  EXPECT_EQ(control->Url(), "http://127.0.0.1/b");

  // A freed control is forgotten: the next call makes a new one.
  delete control;
  EXPECT_EQ(corvell::WebShowProcManager().FindOwnerControl(&owner), nullptr);
  std::string third;
  corvell::IncMultiProcWebBrowser(&owner, "http://127.0.0.1/c", false, {}, third);
  ASSERT_EQ(Controls(owner).size(), 1u);
  EXPECT_NE(Controls(owner)[0]->Url(), "");
  // The count proves that a new control was made. Comparing pointers would not, since the
  // allocator may reuse the freed address.
  EXPECT_EQ(Fake().creates, 2);
}

TEST_F(WebShowMulti, OwnerFlagsAndEventFromTheCall) {
  QWidget owner;
  // Each value is the opposite of the control's default, so a key that was ignored would show up
  // here.
  std::string params = "HidePageControl=0;HideToolBar=0;HideNativate=1;OpenMode=2";
  int raised = 0;
  corvell::IncMultiProcWebBrowser(
      &owner, "http://127.0.0.1/a", true, [&](QWidget*, int, const std::string&, std::string&) { ++raised; },
      params);
  ASSERT_EQ(Controls(owner).size(), 1u);
  TCefWebBrowser* control = Controls(owner)[0];
  EXPECT_FALSE(control->bHidePageControl);
  EXPECT_FALSE(control->bHideToolBar);
  EXPECT_TRUE(control->bHideNativate);
  EXPECT_EQ(control->OpenMode, corvell::OSInTAB);
  EXPECT_TRUE(control->bUseIe);
  // Calling an empty std::function throws, so the test stops here if the handler was not passed
  // on.
  ASSERT_TRUE(control->WebBrowserEvent);
  std::string p;
  control->WebBrowserEvent(control, 1, "x", p);
  EXPECT_EQ(raised, 1);
}

TEST_F(WebShowMulti, TheLogLineHidesTheCookies) {
  brantle::SetDebug(true);
  std::string params = "OpenMode=2;cookies=sid&eq%1&lim%uid&eq%7;x=1";
  corvell::IncMultiProcWebBrowser(nullptr, "http://127.0.0.1/log", false, {}, params);
  // Called for its wait alone: the child must have written its file before the test ends and the
  // folders go away.
  ProgramArguments();
  const std::string log = LogText();
  // Only the cookie value is masked. The items before and after it stay readable and in order.
  EXPECT_NE(log.find("IncMultiProcWebBrowser url:http://127.0.0.1/log;aFuncParams:OpenMode=2;cookies=***;x=1"),
            std::string::npos)
      << log;
  // The two searches cover the first and the second cookie, so masking only the part before &lim%
  // would fail.
  EXPECT_EQ(log.find("&eq%1"), std::string::npos) << log;
  EXPECT_EQ(log.find("uid&eq%"), std::string::npos) << log;
}

// The container's external page in a window of its own goes through the program's export and
// the web-show manager to the browser program, which gets the resolved settings.
TEST_F(WebShowMulti, ContainersWindowPageStartsTheBrowserProgram) {
  // The manager has to be installed before the page is shown, because the external page is routed
  // through it.
  corvell::InstallWebShowManager({});
  corvell::ShowExternalPage("http://127.0.0.1/ext", "标题", 20, "a=1");
  const auto args = ProgramArguments();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "IE");
  EXPECT_EQ(args[1], "http://127.0.0.1/ext");
  // OpenMode and HideToolBar=1 come first and the remaining defaults are appended after them.
  // Neither the title nor a=1 reaches the program.
  EXPECT_EQ(Items(args[2]), (std::vector<std::string>{"OpenMode=2", "HideToolBar=1", "HidePageControl=0",
                                                       "HideHeadBar=1", "HideStatusBar=1", "framecode=A02",
                                                       "HideNativate=0"}));
  EXPECT_EQ(Fake().creates, 0);
}

// ---- the "ie" host control ----

struct CEventLog {
  int calls = 0;
  std::string name;
  void* sender = nullptr;
};

// A C-style handler that writes its answer into the caller's buffer. The old text is copied to a
// string first, because snprintf must not read from the buffer it is writing. The size bounds the
// result, and a longer answer is cut off but still terminated.
void RecordCEvent(void* data, void* sender, int, const char* name, char* params, std::size_t size) {
  auto* log = static_cast<CEventLog*>(data);
  ++log->calls;
  log->name = name;
  log->sender = sender;
  const std::string answer = std::string(params) + ";answered=1";
  std::snprintf(params, size, "%s", answer.c_str());
}

TEST_F(WebShowMulti, IeControlOnTheOwnerIsNotRegistered) {
  QWidget owner;
  CEventLog events;
  // Pairs the function with an opaque pointer, which comes back as its first argument. The events
  // object must therefore outlive any call through the control.
  corvell::TProcWebBrowserEventC c{&RecordCEvent, &events};
  ModuleIEWebShowProcEx(win::HandleOf(&owner), "http://127.0.0.1/ie", "Title=not passed", c);
  ASSERT_EQ(Controls(owner).size(), 1u);
  TCefWebBrowser* control = Controls(owner)[0];
  EXPECT_TRUE(control->bUseIe);
  EXPECT_TRUE(control->bHidePageControl);
  EXPECT_TRUE(control->bHideHeadBar);
  EXPECT_TRUE(control->bHideStatusBar);
  EXPECT_TRUE(control->bHideToolBar);
  EXPECT_FALSE(control->bHideNativate);
  EXPECT_EQ(control->OpenMode, corvell::OSInSelf);
  EXPECT_TRUE(Called("OpenUrlEx 1 http://127.0.0.1/ie 1"));
  EXPECT_EQ(corvell::WebShowProcManager().FindOwnerControl(&owner), nullptr) << "not registered";
  ASSERT_TRUE(control->WebBrowserEvent);
  std::string p = "a=1";
  control->WebBrowserEvent(control, 2, "OnBeforeNavigate2", p);
  EXPECT_EQ(events.calls, 1);
  EXPECT_EQ(events.name, "OnBeforeNavigate2");
  // The handler receives the sender as void*, so the comparison uses the address of the control's
  // QWidget part, which could differ from that of the full object.
  EXPECT_EQ(events.sender, static_cast<QWidget*>(control));
  // The answer makes the whole round trip, from string to C buffer and back into the caller's
  // string.
  EXPECT_EQ(p, "a=1;answered=1");

  // Not registered: the multi-process browser makes a control of its own on the owner, and
  // a second "ie" call makes another one.
  std::string params;
  corvell::IncMultiProcWebBrowser(&owner, "http://127.0.0.1/m", false, {}, params);
  EXPECT_EQ(Controls(owner).size(), 2u);
  ModuleIEWebShowProc(win::HandleOf(&owner), "http://127.0.0.1/ie2", nullptr);
  EXPECT_EQ(Controls(owner).size(), 3u);
  // The newest control is last in the list. The plain export takes no handler, so the event stays
  // empty.
  EXPECT_FALSE(Controls(owner)[2]->WebBrowserEvent) << "no event";
}

TEST_F(WebShowMulti, IeWithoutOwnerStartsTheProgramInIeMode) {
  ModuleIEWebShowProc(0, "http://127.0.0.1/ie", "Title=not passed");
  const auto args = ProgramArguments();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "IE");
  EXPECT_EQ(args[1], "http://127.0.0.1/ie");
  // The "ie" route passes an empty parameter text: it drops the caller's text and adds no defaults
  // either.
  EXPECT_EQ(args[2], "");
  EXPECT_EQ(Fake().creates, 0);
}

TEST_F(WebShowMulti, IeExportsTakeMissingTextsAndKeepErrorsInside) {
  // Removing the program makes the launch fail, so the calls below go through the error path as
  // well as the null texts.
  fs::remove(corvell::GetCommonBrowserDir() + "Wickhost");
  // No program anywhere and no owner: nothing starts, nothing escapes.
  ModuleIEWebShowProcEx(0, nullptr, nullptr, {});
  ModuleIEWebShowProc(0, nullptr, nullptr);
  EXPECT_FALSE(fs::exists(argv_));
  // An empty C handler must turn into an empty function, so that code testing the event before
  // calling it skips it.
  EXPECT_FALSE(corvell::EventOf({}));
}

}  // namespace
