// Parameter texts, module identity and main connection, the database-manager loader, INI
// helpers and the message-pumping wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <string>

#include "baseservice/commonutils.h"
#include "veyra/veyra.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/values.h"
#include "win/window.h"

namespace {

using namespace baseservice;

// A found name keeps its stored spelling: setting "B" in "a=1;b=2" yields "b=". Escaping "=" and
// ";" in the value keeps them from being read as separators when the text is next split.
TEST(ParamText, SetParamValue) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
    const char* result;
  } cases[] = {
      {"a=1;b=2", "B", "x=y", "a=1;b=x&eq%y;"},   // found (any case): rebuilt, ends in ";"
      {"a=1", "c", "v;w", "a=1;c=v&lim%w"},       // appended after a ";"
      {"a=1;", "c", "v;w", "a=1;c=v&lim%w"},      // the ";" is there already
      {"", "a", "1", "a=1"},                      // empty text
      {"a=1;;b=2", "a", "3", "a=3;b=2;"},         // empty items dropped on rebuilding
      {"flag;a=1", "flag", "1", "flag;a=1;flag=1"},  // an item without "=" names nothing
      {"a=1", "a=b", "x", "a=1;a=b=x"},           // the name is not escaped
      {"k=v", "k", "", "k=;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SetParamValue(c.text, c.name, c.value), c.result) << c.text << " / " << c.name;
}

TEST(ParamText, EscapeReplaceAndSplit) {
  EXPECT_EQ(EscapeParamValue("a=b;c"), "a&eq%b&lim%c");
  EXPECT_EQ(EscapeParamValue("=;"), "&eq%&lim%");
  // The last argument asks for an exact-case match: with true the "X" stays, with false it is
  // replaced too.
  EXPECT_EQ(ReplaceText("aXbxc", "x", "-", true), "aXb-c");
  EXPECT_EQ(ReplaceText("aXbxc", "x", "-", false), "a-b-c");
  // Matches are taken from the left and do not overlap: the first two letters of "aaa" become "b"
  // and the third is left over. An empty search text, as in the next check, changes nothing.
  EXPECT_EQ(ReplaceText("aaa", "aa", "b", true), "ba");
  EXPECT_EQ(ReplaceText("abc", "", "z", false), "abc");
  win::TStringList list;
  list.Add("kept");
  // Splitting appends to the list without clearing it, and empty items are skipped, so the count
  // is 1 kept + 2 new = 3.
  SplitParamText(";a=1;;b=2;", list, ';');
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1], "a=1");
  EXPECT_EQ(list[2], "b=2");
}

// The module records and the current code are shared by all callers, so they are cleared before
// and after each test; a leftover code would change the connection name in the next one.
class IdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    veyra::ClearSubAppModules();
    veyra::SetCurSubAppCode("");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(IdentityTest, MainConnectionNameFollowsTheCurrentCode) {
  // Here the module's path is the test program's path, which is why the next test can use
  // ProgramDir() as the module's folder.
  EXPECT_EQ(GetModuleFileNameText(), win::ProgramPath());
  struct Case {
    const char* code;
    // Only the exact code "M7" selects DunlinMainCon. The comparison minds case, so "m7" gets the
    // same name as an empty or different code.
    const char* connection;
  } cases[] = {{"M7", "DunlinMainCon"}, {"m7", "CalderMainCon"}, {"", "CalderMainCon"}, {"M8", "CalderMainCon"}};
  for (const Case& c : cases) {
    veyra::SetCurSubAppCode(c.code);
    EXPECT_EQ(GetModuleSubAppCode(), c.code);
    EXPECT_EQ(GetMainConnectionName(), c.connection) << c.code;
  }
}

TEST_F(IdentityTest, TheRecordOfTheModulesFolderWins) {
  veyra::SetCurSubAppCode("M8");
  veyra::SetSubAppModule("M7", win::ProgramDir());
  EXPECT_EQ(GetModuleSubAppCode(), "M7");
  EXPECT_EQ(GetMainConnectionName(), "DunlinMainCon");
  // Giving M7 another folder leaves no record for this module's folder, so the lookup falls back
  // to the current code, M8.
  veyra::SetSubAppModule("M7", "/nowhere/else/");
  EXPECT_EQ(GetModuleSubAppCode(), "M8");
}

using TStubMadeCount = int (*)();

TEST(StorwenLoader, LoadsOnceAndCreatesThroughTheExport) {
  // The loader keeps its library between calls, so the test first brings it to the unloaded state.
  FreeStorwenLibrary();
  const std::string dir = win::ProgramDir();
  EXPECT_FALSE(LoadStorwenLibrary(dir + "Missing.dll"));
  sorrel::Ref<sorrel::IDBService> service;
  // When the load fails, creation does not throw and leaves the reference empty.
  CreateDBService(dir + "Missing.dll", service);
  EXPECT_FALSE(service);

  ASSERT_TRUE(LoadStorwenLibrary(dir + "Storwen.dll"));
  // Once the library is loaded, a path with surrounding blanks and other letter case must still be
  // accepted.
  std::string other = "  " + dir + "STORWEN.DLL  ";
  EXPECT_TRUE(LoadStorwenLibrary(other));
  CreateDBService(dir + "Storwen.dll", service);
  ASSERT_TRUE(service);
  EXPECT_TRUE(service->LoadDBConfig("f", "c", 1, 0));
  win::HMODULE stub = win::LoadLibrary(dir + "Storwen.so");
  ASSERT_NE(stub, nullptr);
  auto made = reinterpret_cast<TStubMadeCount>(win::GetProcAddress(stub, "StubMadeCount"));
  ASSERT_NE(made, nullptr);
  // The single successful creation must be counted once. Reading that count through this handle
  // also shows that it refers to the same loaded image the service came from.
  EXPECT_EQ(made(), 1);
  // The service goes before the library handles: its code lives in the library, so releasing it
  // after the unload would call code that is no longer mapped.
  service.Reset();
  win::FreeLibrary(stub);
  FreeStorwenLibrary();

  // CreateDBService loads the library itself when nothing is loaded.
  CreateDBService(dir + "Storwen.dll", service);
  EXPECT_TRUE(service);
  service.Reset();
  FreeStorwenLibrary();
}

// Gives each test its own new folder. mkdtemp writes the final name over the X's, so the template
// has to be a writable array and not a string literal.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/base_utils_iniXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(IniTest, ReadLeavesTheResultWhenItCannotReadAndWriteCreatesTheFolder) {
  const std::string file = dir + "/sub/deeper/conf.ini";
  // The sentinel tells "not written" from "default given": a missing file and an empty section or
  // key leave it alone, whereas a missing key in a readable file yields "def".
  std::string value = "untouched";
  ReadIniString(file, "S", "k", "def", value);
  EXPECT_EQ(value, "untouched");  // no file

  // Two folder levels, sub and deeper, do not exist yet and have to be made before the file can be
  // written.
  WriteIniString(file, "S", "k", "v1");
  ReadIniString(file, "S", "k", "def", value);
  EXPECT_EQ(value, "v1");
  ReadIniString(file, "S", "missing", "def", value);
  EXPECT_EQ(value, "def");
  value = "untouched";
  ReadIniString(file, "", "k", "def", value);
  ReadIniString(file, "S", "", "def", value);
  EXPECT_EQ(value, "untouched");

  // An empty key writes nothing but still makes the folder.
  const std::string other = dir + "/made/conf.ini";
  WriteIniString(other, "S", "", "v");
  EXPECT_TRUE(win::DirectoryExists(dir + "/made"));
  EXPECT_FALSE(win::FileExists(other));
  WriteIniString("/proc/forbidden/x.ini", "S", "k", "v");  // a failure is swallowed
}

TEST(Delay, HandlesPostedMessagesAndWaits) {
  static int argc = 1;
  static char name[] = "base_utils_tests";
  static char* argv[] = {name, nullptr};
  // Qt keeps referring to argc and argv for the application's lifetime, hence the statics. An
  // application is made only if none exists, since a process may have just one.
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  int seen = 0;
  const win::HWND h = win::AllocateHWnd([&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) {
    if (msg == win::WM_USER + 5) ++seen;
    return win::LRESULT{0};
  });
  // Posting only queues the message. The handler runs when Delay pumps the queue, so seen becomes
  // 1 only if waiting also dispatches.
  ASSERT_TRUE(win::PostMessage(h, win::WM_USER + 5, 0, 0));
  const auto start = std::chrono::steady_clock::now();
  TCommonUtils::Delay(50);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(seen, 1);
  // The cast drops fractions, so 49.9 ms counts as 49; the lower bound leaves room for that. The
  // upper bound is wide so that a busy machine does not fail the test.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 49);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
  // The handler refers to the local variable seen, so the window must be gone before this function
  // returns.
  win::DeallocateHWnd(h);
}

}  // namespace
