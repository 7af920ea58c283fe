// The network time: the HTTP date, the tick clock, the service against loopback web peer
// routes and the server-date check in a probe process.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "../../../platform/tests/child.h"
#include "startup/nettime.h"
#include "test_support.h"
#include "webpeer/peer.h"
#include "win/paths.h"
#include "win/window.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using sim::webpeer::TRoute;
using sim::webpeer::TRouteBehaviour;
using sim::webpeer::TWebPeer;

// Date-times are doubles counting days, so sums are compared with a tolerance and not for
// equality.
bool Near(win::TDateTime a, win::TDateTime b) { return std::fabs(a - b) < 1.0 / 86400000.0 * 5; }  // 5 ms

// Qt allows one application object per process and keeps references to argc and argv, so these are
// static and the object is never deleted.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "nettime_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Serves both Qt events and the messages sent to this thread's windows; a background run starts
// and reports only while the test thread does this.
void Pump() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  win::DispatchSentMessages();
}

// Pumps until the condition holds (false after 30 s).
bool PumpUntil(const std::function<bool()>& done) {
  // The condition is tested before the deadline, so one that already holds returns true without
  // pumping. The steady clock keeps the limit free of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Results are in UTC+8: 20:00 GMT on 1 January becomes 04:00 on the 2nd. Month names match in
// either case, and a day may be padded with a space.
TEST(ParseHttpDate, Table) {
  const struct {
    const char* text;
    int y, m, d, hh, nn, ss;
  } cases[] = {
      {"Tue, 15 Dec 2026 08:49:28 GMT", 2026, 12, 15, 16, 49, 28},
      {"Sun, 01 Jan 2023 20:00:00 GMT", 2023, 1, 2, 4, 0, 0},
      {"Thu, 05 mar 2026 01:02:03 GMT", 2026, 3, 5, 9, 2, 3},
      {"Mon,  9 Feb 2026 00:00:00 GMT", 2026, 2, 9, 8, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    win::TDateTime t = 0;
    ASSERT_TRUE(TryParseHttpDate(c.text, t));
    EXPECT_TRUE(Near(t, win::EncodeDateTime(c.y, c.m, c.d, c.hh, c.nn, c.ss, 0)));
    EXPECT_TRUE(Near(ParseHttpDate(c.text), t));
  }
}

TEST(ParseHttpDate, UnreadableTextsGiveTheLocalTimeOrRaise) {
  for (const char* text : {"", "Tue, 15 Foo 2026 08:49:28 GMT", "Tue, 32 Dec 2026 08:49:28 GMT",
                           "Tue, 15 Dec 20x6 08:49:28 GMT", "Tue, 15 Dec 2026 25:00:00 GMT"}) {
    SCOPED_TRACE(text);
    win::TDateTime t = 0;
    EXPECT_FALSE(TryParseHttpDate(text, t));
    const win::TDateTime before = win::Now();
    const win::TDateTime got = ParseHttpDate(text);
    // The local time is taken during the call, so it must lie between the readings before and
    // after it.
    EXPECT_GE(got, before);
    EXPECT_LE(got, win::Now());
  }
  win::TDateTime t = 0;
  EXPECT_FALSE(TryParseHttpDate("Tue, 15 Dec 2026", t));
  // A text that stops before the time of day raises, while the empty text above gives the local
  // time; callers have to expect both.
  EXPECT_THROW(ParseHttpDate("Tue, 15 Dec 2026"), std::invalid_argument);
}

TEST(RealTime, FollowsTheTickCounterAcrossRebaseAndWrap) {
  std::uint32_t tick = 1000;
  // The tick is captured by reference, so the test moves the clock by changing the variable. Until
  // SetTime is called the clock answers its local-time source, here 100.
  TRealTime clock([&] { return tick; }, [] { return 100.0; });
  EXPECT_EQ(clock.GetNow(), 100.0);
  const win::TDateTime t = win::EncodeDateTime(2026, 12, 15, 16, 49, 28, 0);
  clock.SetTime(t);
  EXPECT_EQ(clock.GetNow(), t);

  // Twenty days are 1,728,000,000 ms and still fit the 32-bit counter, which wraps after about
  // 49.7 days; rebasing in good time keeps the difference from becoming ambiguous.
  tick += 20u * 86400000u;  // 20 days later: past the 15 days, so the clock rebases once
  EXPECT_TRUE(Near(clock.GetNow(), t + 20));
  EXPECT_EQ(clock.BaseTick(), tick);
  EXPECT_TRUE(Near(clock.BaseTime(), t + 20));
  tick += 1000;
  EXPECT_TRUE(Near(clock.GetNow(), t + 20 + 1.0 / 86400));
  EXPECT_EQ(clock.BaseTick(), tick - 1000);  // no second rebase

  tick = 0xFFFFFF00u;
  clock.SetTime(t);
  // The counter goes from 0xFFFFFF00 to 0x100; unsigned subtraction still gives 0x200, that is 512
  // ms.
  tick += 0x200u;  // wraps
  EXPECT_TRUE(Near(clock.GetNow(), t + 0x200 / 86400000.0));
}

// A fixed local time and two sources on one peer.
class NetTimeTest : public ::testing::Test {
 protected:
  static constexpr const char* kAgree = "Tue, 15 Dec 2026 03:00:00 GMT";     // 11:00 on the local date
  static constexpr const char* kAgree2 = "Tue, 15 Dec 2026 01:00:00 GMT";    // 09:00 on the local date
  static constexpr const char* kDisagree = "Sat, 12 Dec 2026 03:00:00 GMT";  // three days before
  static constexpr const char* kDisagree2 = "Fri, 11 Dec 2026 03:00:00 GMT";

  void SetUp() override { EnsureApp(); }
  // A stalled route holds its answer until peer.Release(), which lets a test fix the order in
  // which the sources answer.
  void Route(const std::string& path, const std::string& date, bool stall = false) {
    TRoute r;
    r.headers = {{"Date", date}};
    if (stall) r.behaviour = TRouteBehaviour::Stall;
    peer.SetRoute(path, r);
  }
  // The local time is fixed at localNow, so whether an answer agrees does not depend on the day
  // the test runs. Each report to the handler lands in calls.
  std::unique_ptr<TTimerSverice> Service(std::vector<std::string> urls) {
    auto s = std::make_unique<TTimerSverice>(std::move(urls), TTickSource{}, [this] { return localNow; });
    s->SetOnTime([this](const std::string& url, win::TDateTime t) { calls.emplace_back(url, t); });
    return s;
  }
  std::string Url(const std::string& path) const { return peer.BaseUrl() + path; }
  // The peer is destroyed at the end of the inner block, so nothing listens on its port any more
  // and a request to it fails.
  static std::string ClosedUrl() {
    int port = 0;
    {
      TWebPeer gone;
      port = gone.Port();
    }
    return "http://127.0.0.1:" + std::to_string(port) + "/";
  }

  win::TDateTime localNow = win::EncodeDateTime(2026, 12, 15, 12, 0, 0, 0);
  TWebPeer peer;
  std::vector<std::pair<std::string, win::TDateTime>> calls;
};

TEST_F(NetTimeTest, FirstAnswerAgreeingWithTheLocalDateWins) {
  Route("/a", kAgree);
  Route("/b", kAgree2, true);
  auto s = Service({Url("/a"), Url("/b")});
  // A run that is not in the background blocks until an answer is accepted, so no pumping is
  // needed, and the stalled second source does not hold it up.
  EXPECT_TRUE(s->initNetServTime(false));
  EXPECT_EQ(s->AcceptedUrl(), Url("/a"));
  const win::TDateTime accepted = win::EncodeDateTime(2026, 12, 15, 11, 0, 0, 0);
  // The margin of 1e-9 days, under 0.1 ms, absorbs rounding; the upper bound allows an hour of
  // running time.
  EXPECT_GE(s->CurrentTime(), accepted - 1e-9);  // the clock runs on from the server's time
  EXPECT_LT(s->CurrentTime(), accepted + 1.0 / 24);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, Url("/a"));
  peer.Release();
  EXPECT_TRUE(s->WaitForWorkers(30000));
  EXPECT_EQ(s->AcceptedUrl(), Url("/a"));  // the later answer is ignored
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(NetTimeTest, AnAgreeingAnswerWinsOverAnEarlierDisagreeingOne) {
  Route("/a", kDisagree);
  Route("/b", kAgree, true);
  auto s = Service({Url("/a"), Url("/b")});
  s->SetBackground(true);
  // In the background the query only starts the workers, so false means not answered yet and not
  // failed.
  EXPECT_FALSE(s->RunTimeQuery());
  // Waiting for the first answer before releasing the second makes sure that the disagreeing one
  // comes first.
  ASSERT_TRUE(PumpUntil([&] { return s->Answers() == 1; }));
  // An answer with another date is counted but held back while a source is still to come.
  EXPECT_FALSE(s->Answered());
  peer.Release();
  ASSERT_TRUE(PumpUntil([&] { return s->Answered(); }));
  EXPECT_EQ(s->AcceptedUrl(), Url("/b"));
}

TEST_F(NetTimeTest, BothDisagreeingTheSecondAnswerIsAccepted) {
  Route("/a", kDisagree);
  Route("/b", kDisagree2, true);
  auto s = Service({Url("/a"), Url("/b")});
  s->SetBackground(true);
  s->RunTimeQuery();
  ASSERT_TRUE(PumpUntil([&] { return s->Answers() == 1; }));
  peer.Release();
  ASSERT_TRUE(PumpUntil([&] { return s->Answered(); }));
  EXPECT_EQ(s->AcceptedUrl(), Url("/b"));
  // With both sources heard and neither agreeing, the later answer is taken: 03:00 GMT on 11
  // December, 11:00 local time.
  EXPECT_TRUE(Near(s->LastTime(), win::EncodeDateTime(2026, 12, 11, 11, 0, 0, 0)));
}

TEST_F(NetTimeTest, OneFailingSourceKeepsDisagreeingAnswersOut) {
  Route("/a", kDisagree);
  auto s = Service({Url("/a"), ClosedUrl()});
  s->SetBackground(true);
  s->RunTimeQuery();
  ASSERT_TRUE(s->WaitForWorkers(30000));
  // One answer for two sources is not enough to accept a differing date; the failed source adds
  // nothing to the count.
  EXPECT_EQ(s->Answers(), 1);
  EXPECT_FALSE(s->Answered());
}

TEST_F(NetTimeTest, ABrokenDateGivesNoAnswerAndTheOtherSourceWins) {
  Route("/a", "Tue, 15 Foo 2026 08:49:28 GMT");
  Route("/b", kAgree, true);
  auto s = Service({Url("/a"), Url("/b")});
  s->SetBackground(true);
  s->RunTimeQuery();
  // An unreadable date ends its worker without counting as an answer, so the number of live
  // workers is what shows that the first source is done.
  ASSERT_TRUE(PumpUntil([&] { return s->LiveWorkers() == 1; }));  // the first worker has ended
  EXPECT_EQ(s->Answers(), 0);
  peer.Release();
  ASSERT_TRUE(PumpUntil([&] { return s->Answered(); }));
  EXPECT_EQ(s->AcceptedUrl(), Url("/b"));
}

TEST_F(NetTimeTest, BackgroundRunReportsNativeTimeFirst) {
  Route("/a", kAgree);
  auto s = Service({Url("/a")});
  s->SetBackground(true);
  EXPECT_TRUE(s->initNetServTime(true));
  EXPECT_TRUE(calls.empty());  // the run starts when the message is handled
  ASSERT_TRUE(PumpUntil([&] { return calls.size() == 2; }));
  // The local time is reported first, under the name "Native Time", so the handler has a value
  // before the network answers.
  EXPECT_EQ(calls[0].first, "Native Time");
  EXPECT_EQ(calls[0].second, localNow);
  EXPECT_EQ(calls[1].first, Url("/a"));
}

TEST_F(NetTimeTest, SynchronousRunWithoutAnswersTimesOut) {
  Route("/a", kAgree, true);
  Route("/b", kAgree, true);
  auto s = Service({Url("/a"), Url("/b")});
  // Both sources stall, so the limit is what ends the run; 300 ms keeps the test short.
  s->SetRunTimeoutMs(300);
  EXPECT_FALSE(s->initNetServTime(false));
  EXPECT_TRUE(s->TimedOut());
  ASSERT_EQ(calls.size(), 1u);
  // After a timeout the handler gets the local time instead, and exactly once.
  EXPECT_EQ(calls[0].first, "Native Time");
  peer.Release();
  ASSERT_TRUE(s->WaitForWorkers(30000));
  EXPECT_EQ(calls.size(), 1u);  // a late answer does not reach the handler
  EXPECT_FALSE(Service({})->RunTimeQuery());  // no source: nothing to ask
}

TEST_F(NetTimeTest, WorkersGoThroughTheConfiguredProxy) {
  TRoute r;
  r.headers = {{"Date", kAgree}};
  // A proxy is asked with the full address, so the route is registered under it. Names ending in
  // .invalid never resolve, so the answer can only come through the proxy.
  peer.SetRoute("http://time.invalid/", r);
  auto s = Service({"http://time.invalid/"});
  TproxyInfo proxy;
  proxy.useProxy = "1";
  proxy.host = "127.0.0.1";
  proxy.port = std::to_string(peer.Port());
  proxy.user = "u";
  proxy.password = "p";
  s->SetProxyInfo(&proxy);
  EXPECT_TRUE(s->RunTimeQuery());
  EXPECT_EQ(peer.RequestCount("http://time.invalid/"), 1);
  // Basic authentication sends user and password joined by a colon and Base64 encoded.
  EXPECT_EQ(peer.LastRequestHeaders("http://time.invalid/").at("proxy-authorization"), "Basic dTpw");
}

TEST(TimeSources, FromZevoCommonOrTheDefaults) {
  const fs::path dir = startup_test::FreshDir("nettime_sources");
  win::SetInstallDir(dir.string());
  // Without the ini file both built-in addresses are used, in this order.
  EXPECT_EQ(TimeSources(), (std::vector<std::string>{std::string(kTimeSvcDefaultURL), std::string(kTimeSvcURL2)}));
  startup_test::WriteFile(dir / "AppComs/Main/ZevoCommon.ini",
                          "[SysCofig]\nTimeSvcURL=http://127.0.0.1:1/a\nTimeSvcURL2=http://127.0.0.1:1/b\n");
  EXPECT_EQ(TimeSources(), (std::vector<std::string>{"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"}));
  // The default source stays the built-in one even when the file names others.
  EXPECT_EQ(DefaultTimeSource(), kTimeSvcDefaultURL);
  win::SetInstallDir("");
}

// ---- the server-date check, in a probe process ----

class ServerTimeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = startup_test::FreshDir("nettime_probe");
    fs::create_directories(dir_ / "Modules");
    fs::copy_file(FAKE_CORBELLE, dir_ / "Modules/Corbelle.so");
    // The probe is copied beside "Modules/" because it looks for the library in its own program
    // folder.
    fs::copy_file(NETTIME_PROBE, dir_ / "probe");
  }
  // Runs the probe; its exit code and output.
  std::pair<int, std::string> Run(const std::string& subApp, int days) {
    ::setenv("STARTUP_FAKE_DIR", dir_.c_str(), 1);
    ::setenv("NT_INSTALL", dir_.c_str(), 1);
    ::setenv("NT_SUBAPP", subApp.c_str(), 1);
    ::setenv("NT_DAYS", std::to_string(days).c_str(), 1);
    // The child inherits the environment as it is when started, so the variables are set before
    // this line and removed only after it has ended.
    platform_test::Child child({(dir_ / "probe").string()});
    std::string out = child.ReadAll(30000);
    const int code = child.Wait(30000);
    for (const char* n : {"STARTUP_FAKE_DIR", "NT_INSTALL", "NT_SUBAPP", "NT_DAYS"}) ::unsetenv(n);
    return {code, out};
  }
  fs::path dir_;
};

TEST_F(ServerTimeCheckTest, DateMismatchTellsTheUserChecksForUpgradesAndEnds) {
  auto [code, out] = Run("", 3);
  // The callback ends the process itself, so the exit code is 255 and "returned" is never printed.
  EXPECT_EQ(code, 255);
  EXPECT_NE(out.find("box 当前服务器时间为"), std::string::npos) << out;
  // The bar is the line break of the message, which the probe replaces to keep each box on one
  // output line.
  EXPECT_NE(out.find("，|本机时间为"), std::string::npos) << out;
  EXPECT_NE(out.find("，请修改本机时间。"), std::string::npos) << out;
  EXPECT_EQ(out.find("returned"), std::string::npos);
  // The upgrade check is asked once, with the error hint switched off, before the process ends.
  EXPECT_EQ(startup_test::ReadFile(dir_ / "calls.txt"), "Corbelle|UpgradeApp|NeedDownLoadErrHint=0,10240\n");
}

TEST_F(ServerTimeCheckTest, NothingHappensWhenTheDatesAgreeOrACheckedApplicationIsInstalled) {
  // The first two rows differ by three days but have a checked application installed; the last has
  // none, but its dates agree.
  for (const auto& [subApp, days] : std::vector<std::pair<std::string, int>>{{"M7", 3}, {"93", 3}, {"", 0}}) {
    SCOPED_TRACE(subApp);
    auto [code, out] = Run(subApp, days);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "returned\n");
    EXPECT_FALSE(fs::exists(dir_ / "calls.txt"));
  }
  // With the setting at 0 the same three days that ended the process in the test before pass
  // without effect.
  startup_test::WriteFile(dir_ / "SysConfig.ini", "[individuation]\ncheckServerTime=0\n");
  auto [code, out] = Run("", 3);
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace corvell
