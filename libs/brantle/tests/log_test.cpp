/*
 * These tests write through WriteLog, Error and WriteDebugLog, then read the current log file back
 * and check its text. They cover the line format, line breaks, masking, parallel writers,
 * reopening after FreeZevoLog and the removal of old files. The fixture gives each test its own
 * temporary installation, while the debug switch and the open log are shared state that TearDown
 * resets. MaskSecrets is also tested directly with a table of inputs and outputs, without a log
 * file.
 */
#include "brantle/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "brantle/frame.h"
#include "tempinstall.h"

namespace brantle {
namespace {

using testing::ReadFile;
using testing::TempInstall;

// Splits at \n only, so a \r would stay in its line. A final line break adds no empty element, and
// an empty text gives an empty vector, which keeps the line counts exact.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LogTest : public ::testing::Test {
 protected:
  // Runs before the install member is destroyed, so the log is closed while its folder still
  // belongs to this test, and the next test starts with debug off.
  void TearDown() override {
    SetDebug(false);
    FreeZevoLog();
  }
  std::string logText() { return ReadFile(ZevoLog().CurrentFileName()); }
  TempInstall install;
};

TEST_F(LogTest, LinesCarryTimeThreadAndMarker) {
  WriteLog("plain text");
  Error("failed", "1");
  WriteDebugLog("hidden");  // debug is off
  SetDebug(true);
  WriteDebugLog("shown");

  EXPECT_EQ(ZevoLog().LogDir(), install.dir() + "/Log/");
  auto lines = Lines(logText());
  // Four calls leave three lines, since the debug line written while debug was off is dropped. The
  // ASSERT also guards the indexing below.
  ASSERT_EQ(lines.size(), 3u);
  const std::string head = R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[\d+\] )";
  EXPECT_TRUE(std::regex_search(lines[0], std::regex(head + "plain text$"))) << lines[0];
  EXPECT_TRUE(std::regex_search(lines[1], std::regex(head + R"(\[ERROR 1\] failed$)")))
      << lines[1];
  EXPECT_TRUE(std::regex_search(lines[2], std::regex(head + R"(\[DEBUG\] shown$)"))) << lines[2];
  EXPECT_TRUE(std::regex_search(ZevoLog().CurrentFileName(), std::regex(R"(/Log/\d{8}\.log$)")));
}

TEST_F(LogTest, TextWithLineBreaksStaysOnOneLine) {
  // The pair \r\n counts as one break, while a lone \n and a lone \r count as one each. Every
  // break is written as the two characters backslash and n.
  WriteLog("a\r\n原因：b\nc\rd");
  auto lines = Lines(logText());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("a\\n原因：b\\nc\\nd"), std::string::npos) << lines[0];
}

TEST_F(LogTest, WritersMaskSecrets) {
  // The three writers each get a different form of secret: a key=value text, a JSON text and a
  // cookie header.
  WriteLog("login pamCZY_DM=001;pamPWD=s3cret;CanAutoLogin=1");
  Error("{\"token\":\"abc\"}");
  SetDebug(true);
  WriteDebugLog("Cookie: sid=xyz");
  std::string text = logText();
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(text.find("abc"), std::string::npos) << text;
  EXPECT_EQ(text.find("xyz"), std::string::npos) << text;
  EXPECT_NE(text.find("pamPWD=***;CanAutoLogin=1"), std::string::npos) << text;
}

TEST_F(LogTest, ConcurrentWritersGiveWholeLines) {
  constexpr int kThreads = 8, kLines = 400;
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it while the threads run.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        WriteLog("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                 std::string(200, 'x'));
    });
  for (auto& th : threads) th.join();

  auto lines = Lines(logText());
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  // The 200 closing characters must arrive unbroken, so a line cut or mixed with another thread's
  // text fails the match.
  const std::regex whole(R"(^\S+ \S+ \[\d+\] thread (\d) line (\d+) x{200}$)");
  // next[t] is the line number expected next from thread t. Lines of different threads may
  // interleave freely, but each thread has to count 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++);  // each thread's lines in its own order
  }
}

TEST_F(LogTest, FreeZevoLogClosesAndLaterLinesReopen) {
  WriteLog("one");
  FreeZevoLog();
  WriteLog("two");
  // Two lines mean that reopening appends to the file instead of emptying it.
  EXPECT_EQ(Lines(logText()).size(), 2u);
}

TEST_F(LogTest, ClearHistoryLogRemovesOnlyOldLogFiles) {
  namespace fs = std::filesystem;
  auto dayText = [](int daysAgo) {
    std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    // Eight digits and the terminating zero fit in the 16 bytes.
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return std::string(buf);
  };
  auto make = [&](const std::string& name) { install.write("Log/" + name, "x\n"); };
  make(dayText(40) + ".log");
  make(dayText(31) + ".log");
  make(dayText(29) + ".log");
  make(dayText(40) + ".txt");       // not a log file of ours
  make("note_" + dayText(40) + ".log");
  WriteLog("today");

  // Only the files of 40 and 31 days go and the one of 29 days stays, so the limit used without a
  // setting lies between them.
  EXPECT_EQ(ZevoLog().ClearHistoryLog(), 2);
  EXPECT_FALSE(fs::exists(install.path("Log/" + dayText(40) + ".log")));
  EXPECT_FALSE(fs::exists(install.path("Log/" + dayText(31) + ".log")));
  EXPECT_TRUE(fs::exists(install.path("Log/" + dayText(29) + ".log")));
  EXPECT_TRUE(fs::exists(install.path("Log/" + dayText(40) + ".txt")));
  EXPECT_TRUE(fs::exists(install.path("Log/note_" + dayText(40) + ".log")));
  EXPECT_TRUE(fs::exists(ZevoLog().CurrentFileName()));

  // The number of days is a setting.
  install.write("SysConfig.ini", "[Log]\nKeepDays=10\n");
  // The new limit applies to the next call without a restart. The older log files are already
  // gone, so only the one of 29 days is counted.
  EXPECT_EQ(ZevoLog().ClearHistoryLog(), 1);
  EXPECT_FALSE(fs::exists(install.path("Log/" + dayText(29) + ".log")));
  EXPECT_TRUE(fs::exists(ZevoLog().CurrentFileName()));
}

TEST(MaskSecrets, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In key=value text the mask runs to the next semicolon or line break, so t0k=n== disappears
  // whole despite its equals signs. In JSON the quotes stay around the mask, an escaped quote does
  // not end the value, and a bare number is masked without quotes. Names match without regard to
  // case.
  const Case cases[] = {
      {"pamCZY_DM=001;pamPWD=abc;CanAutoLogin=1", "pamCZY_DM=001;pamPWD=***;CanAutoLogin=1"},
      {"etaxPassword=p;a=1", "etaxPassword=***;a=1"},
      {"DLCS_Token=t0k=n==", "DLCS_Token=***"},
      {"x=1;SECRET = abc;y=2", "x=1;SECRET = ***;y=2"},
      {"appKey=k\r\nnext=1", "appKey=***\r\nnext=1"},
      {"CZY_DM=001;QYSBH=9144", "CZY_DM=001;QYSBH=9144"},  // nothing secret
      {R"({"user":"u","password":"p\"q","n":1})", R"({"user":"u","password":"***","n":1})"},
      {R"({"Token" : "abc", "pin":1})", R"({"Token" : "***", "pin":1})"},
      {R"({"apiKey":12345,"x":2})", R"({"apiKey":***,"x":2})"},
      {R"(param={\"pwd\":\"abc\",\"u\":\"v\"})", R"(param={\"pwd\":\"***\",\"u\":\"v\"})"},
      // "data" is secret as a whole name (the plug-in cipher text), not inside others.
      {"FrameCode=A01;data=c1ph3r;x=1", "FrameCode=A01;data=***;x=1"},
      {R"({"DATA":"c1ph3r","metadata":"m","dataPath":"p"})", R"({"DATA":"***","metadata":"m","dataPath":"p"})"},
      {"oldsbmm=1;TOKEN=2", "oldsbmm=***;TOKEN=***"},
      // Cookies of a parameter text, also in their escaped form, are masked whole.
      {"Param:ctrType=1;cookies=sid=1;x=2", "Param:ctrType=1;cookies=***;x=2"},
      {"ctrType=1;cookies=sid&eq%1&lim%uid&eq%7;x=2", "ctrType=1;cookies=***;x=2"},
      // A text masked before keeps what follows its mask.
      {"Commonline:[/opt/Corvell data=***] empty", "Commonline:[/opt/Corvell data=***] empty"},
      {"Cookie: *** and more", "Cookie: *** and more"},
      {R"({"name":"token"})", R"({"name":"token"})"},  // a value, not a name
      {"Cookie: sid=1; b=2\nnext", "Cookie: ***\nnext"},
      {"password", "password"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MaskSecrets(c.in), c.out);
  }
}

}  // namespace
}  // namespace brantle
