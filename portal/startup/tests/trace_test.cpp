/*
 * Covers the trace texts, the command-line tests and the check on plugin library paths. The trace
 * test switches a shared debug flag and the plugin test sets the installation folder, so both put
 * the state back for the tests that run later.
 */
#include <gtest/gtest.h>

#include <regex>

#include "brantle/frame.h"
#include "startup/commonfuncs.h"
#include "startup/mainblock.h"
#include "test_support.h"
#include "win/paths.h"

namespace corvell {
namespace {

TEST(TraceStep, RunTimeFormat) {
  // The part after the point is a count of milliseconds padded to two digits: 5037 splits into 5
  // and 37, giving "05.37s", while 5370 gives "05.370s". It must not be read as a decimal
  // fraction.
  EXPECT_EQ(FormatRunTime(5037), "05.37s");
  EXPECT_EQ(FormatRunTime(5370), "05.370s");
  EXPECT_EQ(FormatRunTime(0), "00.00s");
  EXPECT_EQ(FormatRunTime(123456), "123.456s");
}

TEST(TraceStep, ProcessTimesText) {
  EXPECT_TRUE(std::regex_match(ProcessTimesText(true),
                               std::regex(R"(CT:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3},RT:\d{2,}\.\d{2,}s,)")));
  EXPECT_TRUE(std::regex_match(ProcessTimesText(false), std::regex(R"(RT:\d{2,}\.\d{2,}s,)")));
  const auto t = ReadProcessTimes();
  ASSERT_TRUE(t.has_value());
  EXPECT_LT(t->runMs, 600000u);
}

TEST(TraceStep, TimesOnlyWithDebugFlag) {
  brantle::SetDebug(false);
  EXPECT_EQ(TraceReset("start", true), "start");
  const std::string plain = TraceStep("1 SystemInit_GlobalParam consume：", true);
  // The closing number differs from run to run, so only its being digits is checked.
  EXPECT_TRUE(std::regex_match(plain, std::regex("1 SystemInit_GlobalParam consume：\\d+")));
  brantle::SetDebug(true);
  EXPECT_TRUE(std::regex_match(TraceReset("start", true), std::regex(R"(start\[CT:.*,RT:.*s,\])")));
  EXPECT_TRUE(std::regex_match(TraceStep("2 x：", true), std::regex(R"(2 x：\[RT:\d+\.\d+s,\]\d+)")));
  EXPECT_TRUE(std::regex_match(TraceStep("3 y：", false), std::regex(R"(3 y：\d+)")));
  brantle::SetDebug(false);
}

TEST(MainBlock, CommandLineTests) {
  // Both settings must be present, in either order and letter case; one alone is not enough, as
  // the next two negative cases show.
  EXPECT_TRUE(IsImmediateExit("/p/Corvell AutoRunWhenUpdated=0;PwdCrypted=1"));
  EXPECT_TRUE(IsImmediateExit("/p/Corvell pwdcrypted=1 AUTORUNWHENUPDATED=0"));
  EXPECT_FALSE(IsImmediateExit("/p/Corvell AutoRunWhenUpdated=0"));
  EXPECT_FALSE(IsImmediateExit("/p/Corvell PwdCrypted=1"));
  EXPECT_TRUE(IsPluginMode("/p/Corvell DATA=abc", ""));
  EXPECT_FALSE(IsPluginMode("/p/Corvell data=abc;FrameCode=A01", "A01"));
  EXPECT_FALSE(IsPluginMode("/p/Corvell FrameCode=", ""));
}

TEST(MainBlock, PluginLibraryMustLieInTheInstallation) {
  const std::string dir = startup_test::FreshDir("plugin_install").string();
  win::SetInstallDir(dir);
  startup_test::WriteFile(dir + "/plugins/Plug.so", "x");
  EXPECT_EQ(PluginLibraryInInstallation(dir + "/plugins/Plug.so"), dir + "/plugins/Plug.so");
  EXPECT_TRUE(PluginLibraryInInstallation("plugins\\Plug.so").has_value());
  // This path leads back to the library accepted above, so the refusal comes from the ".." itself
  // and not from where the path ends.
  EXPECT_FALSE(PluginLibraryInInstallation(dir + "/plugins/../plugins/Plug.so").has_value());
  EXPECT_FALSE(PluginLibraryInInstallation("..\\outside\\Plug.so").has_value());
  EXPECT_FALSE(PluginLibraryInInstallation("/usr/lib/x86_64-linux-gnu/libc.so.6").has_value());
  EXPECT_FALSE(PluginLibraryInInstallation("").has_value());
  win::SetInstallDir("");
}

}  // namespace
}  // namespace corvell
