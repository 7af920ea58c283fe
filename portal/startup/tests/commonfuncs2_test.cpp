/*
 * Checks the shared helper functions against real files: encrypted configuration, function-code
 * visibility, installation settings, file searches, PATH edits and directory removal. Tests that
 * read settings create an Install, which points the process at a fresh directory and undoes that
 * at its end. The function-code tests fill the frame's global table instead, and the company
 * lookup goes through a fake account service. As this state is process-wide, each test has to put
 * it back before the next one runs.
 */
#include "startup/commonfuncs2.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "test_support.h"
#include "win/paths.h"

namespace {
namespace fs = std::filesystem;
using startup_test::ReadFile;
using startup_test::WriteFile;

// Makes a fresh directory the installation directory for as long as the object lives, so paths the
// helpers derive from it fall inside the fixture.
struct Install {
  fs::path dir;
  explicit Install(const std::string& name) {
    dir = startup_test::FreshDir(name);
    win::SetInstallDir(dir.string());
  }
  ~Install() {
    // The log is released before the directory is reset, because its current file belongs to this
    // installation and the next test needs a log of its own.
    brantle::FreeZevoLog();
    win::SetInstallDir("");
  }
  std::string Log() const { return ReadFile(brantle::ZevoLog().CurrentFileName()); }
};

// Runs the build's cipher program.
void Encipher(const fs::path& in, const fs::path& out) {
  // The paths stand in single quotes so that the shell takes each as one word, even with spaces in
  // it.
  const std::string cmd = std::string(CFGCIPHER) + " encrypt ConfigFileKey '" + in.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST(LoadEncryptConfig, ResultsMessagesAndLogLines) {
  Install inst("loadenc");
  const std::string plain = "<APP><SUBAPPCODE>M7</SUBAPPCODE></APP>";
  WriteFile(inst.dir / "plain.xml", plain);
  Encipher(inst.dir / "plain.xml", inst.dir / "good.app");
  const std::string good = ReadFile(inst.dir / "good.app");
  // Two ways to fail follow: a file three bytes short gives code 1, and a full-length file with
  // one flipped bit in byte 20 gives code 2.
  WriteFile(inst.dir / "short.app", good.substr(0, good.size() - 3));
  // A check value that does not match: the same cipher text with a block flipped near the
  // front garbles the check value but keeps the padding.
  std::string bad = good;
  bad[20] = static_cast<char>(bad[20] ^ 0x01);
  WriteFile(inst.dir / "check.app", bad);

  std::string text, msg;
  // Starts at 9 so that the 0 expected below must have been written by the call.
  int code = 9;
  EXPECT_EQ(corvell::LoadEncryptConfig((inst.dir / "good.app").string(), text, msg, &code), 1);
  EXPECT_EQ(text, plain);
  EXPECT_EQ(code, 0);

  msg.clear();
  EXPECT_EQ(corvell::LoadEncryptConfig((inst.dir / "missing.app").string(), text, msg, &code), 0);
  EXPECT_EQ(msg, "该文件不存在！");
  EXPECT_EQ(code, -1);
  // A blank path fails like a missing file, and the code pointer may be left out.
  EXPECT_EQ(corvell::LoadEncryptConfig("  ", text, msg), 0);

  struct Case {
    const char* file;
    int code;
    const char* msg;
  };
  for (const Case& c : {Case{"short.app", 1, "解密失败"}, Case{"check.app", 2, "校验码不一致"}}) {
    SCOPED_TRACE(c.file);
    msg.clear();
    const std::string path = (inst.dir / c.file).string();
    EXPECT_EQ(corvell::LoadEncryptConfig(path, text, msg, &code), 0);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(msg, c.msg);
    const std::string line = "解密文件失败 LoadEncryptConfig RetCode: [" + std::to_string(c.code) + "], file:" + path +
                             ", detail Err Msg:" + c.msg;
    // The log line carries the code, the path and the same message that the caller receives, so a
    // change to one wording has to be made in both.
    EXPECT_NE(inst.Log().find(line), std::string::npos) << line;
  }
}

// Fills the frame's function table with F1 and F3 enabled and F2 disabled. Codes such as X1 and X9
// are deliberately absent, which lets the cases tell a missing code from a disabled one.
class FuncCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    Add("F1", true);
    Add("F2", false);
    Add("F3", true);
  }
  void TearDown() override {
    // The table and the application code are global, so leftovers would change the answers in
    // other tests.
    brantle::FrameTables().gsAppFuncHash.Clear();
    brantle::SetFrameAppCode("");
  }
  static void Add(const std::string& code, bool enabled) {
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode(code);
    node->SetENABLE(enabled);
    brantle::FrameTables().gsAppFuncHash.Add(code, std::move(node));
  }
};

TEST_F(FuncCodes, CheckFuncCodeVisible) {
  brantle::SetFrameAppCode("A02");
  struct Case {
    const char* own;
    const char* list;
    bool checkOwn;
    int result;
  };
  // Result 0 means that no listed code is in the table, 1 that an enabled one was found, 2 that
  // the ones found are disabled. "F2,F1" gives 1 because one enabled code is enough. With checkOwn
  // a disabled own code gives 2 whatever the list holds, while the absent X9 does not decide.
  // Blanks round a code are trimmed and text from "^" on is ignored, so "F1^param=1" counts as F1.
  const Case cases[] = {
      {"", "X1,X2", false, 0},   {"", "F2,F1", false, 1}, {"", "F2", false, 2},   {"", "", false, 0},
      {"F2", "F1", true, 2},     {"F2", "F1", false, 1},  {"X9", "F1", true, 1},  {"", " , F2 ,X", false, 2},
      {"", "F1^param=1", false, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(corvell::CheckFuncCodeVisible(c.own, c.list, c.checkOwn), c.result) << c.list;
  // The own code's rule does not apply under "A01".
  brantle::SetFrameAppCode("A01");
  EXPECT_EQ(corvell::CheckFuncCodeVisible("F2", "F1", true), 1);
}

TEST_F(FuncCodes, CheckFuncCodeVisibleEx) {
  struct Case {
    const char* own;
    const char* list;
    bool checkOwn, missingDisabled, allEnabled;
    int result;
  };
  // The flags change what the numbers mean. With allEnabled, 2 says that every listed code is
  // enabled and 1 that some are: "F1,F3" gives 2, "F1,X1" gives 1. Without it, 1 says that an
  // enabled code was found and 2 that there was none. missingDisabled makes an absent code count
  // as disabled, so "X1" moves from 0 to 2, and an absent own code X9 then gives 2 too.
  const Case cases[] = {
      {"", "F1,X1", false, true, true, 1},  {"", "F1,F3", false, true, true, 2}, {"", "X1", false, true, true, 0},
      {"", "X1", false, true, false, 2},    {"", "X1", false, false, false, 0}, {"", "F2,X1", false, false, false, 2},
      {"", "F2,F1", false, false, false, 1}, {"X9", "F1", true, true, false, 2}, {"X9", "F1", true, false, false, 1},
      {"F2", "F1", true, false, false, 2},  {"", "", false, true, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(corvell::CheckFuncCodeVisibleEx(c.own, c.list, c.checkOwn, c.missingDisabled, c.allEnabled), c.result)
        << c.own << " " << c.list << " " << c.missingDisabled << c.allEnabled;
}

TEST(CommonFuncs, AreaCodeOfTheInstallation) {
  Install inst("areacode");
  struct Case {
    const char* value;
    const char* result;
  };
  // The result has four digits: "44" is filled up to 4400, and "044" loses its leading zero first.
  // Five digits give the empty text, but an empty setting leaves the caller's variable alone,
  // which is why it starts as "kept".
  for (const Case& c : {Case{"44", "4400"}, Case{"044", "4400"}, Case{"4403", "4403"}, Case{"44030", ""},
                        Case{" 44 ", "4400"}, Case{"", "kept"}}) {
    WriteFile(inst.dir / "AppComs/Main/ZevoStatic.cfg", std::string("[StaticInfo]\nareaCode=") + c.value + "\n");
    std::string area = "kept";
    corvell::GetAreaCode(area);
    EXPECT_EQ(area, c.result) << c.value;
  }
}

TEST(CommonFuncs, AppTitleFallsBackToTheFrameDisplay) {
  Install inst("apptitle");
  std::string title;
  // The sources are tried again on each call: a built-in title with no files, then AppTitle of
  // SysConfig.ini ahead of FrameDisplay, then the skin's own file ahead of both.
  corvell::GetAppTitle(title);
  EXPECT_EQ(title, "澜启门户");
  WriteFile(inst.dir / "SysConfig.ini", "[SysCofig]\nFrameDisplay=门户\n[individuation]\nAppTitle=个性\n");
  corvell::GetAppTitle(title);
  EXPECT_EQ(title, "个性");
  WriteFile(inst.dir / "Skin/SkinConfig.ini", "[individuation]\nAppTitle=皮肤\n");
  corvell::GetAppTitle(title);
  EXPECT_EQ(title, "皮肤");
}

// Keeps the query text for inspection and hands back a prepared answer and return code.
struct FakeAccount : brantle::IZevoAccount {
  std::string params, answer;
  int code = 0;
  int QueryCompanies(std::string_view p, std::string& result) override {
    params = p;
    result = answer;
    return code;
  }
};

TEST(CommonFuncs, CompanyQyidFromTheAccountService) {
  std::string id = "old";
  corvell::GetCompanyQyid("9144", false, id);  // the stand-in fails
  EXPECT_EQ(id, "");
  FakeAccount acc;
  brantle::SetZevoAccountImp(&acc);
  // Of several companies the first one's qyid is taken, and the true flag adds qyType=20 to the
  // query.
  acc.answer = R"([{"qyid":"Q1"},{"qyid":"Q2"}])";
  corvell::GetCompanyQyid("9144", true, id);
  EXPECT_EQ(id, "Q1");
  EXPECT_NE(acc.params.find("qyType=20"), std::string::npos);
  EXPECT_NE(acc.params.find("nsrsbh=9144"), std::string::npos);
  for (const char* answer : {"[]", "{}", "not json", R"([{"x":1}])"}) {
    acc.answer = answer;
    corvell::GetCompanyQyid("9144", false, id);
    EXPECT_EQ(id, "") << answer;
  }
  acc.answer = R"([{"qyid":"Q1"}])";
  // A non-zero return code discards the answer even though its text is well formed.
  acc.code = 1;
  corvell::GetCompanyQyid("9144", false, id);
  EXPECT_EQ(id, "");
  // The service is held by pointer and acc is a local, so it must be unregistered before the test
  // returns.
  brantle::SetZevoAccountImp(nullptr);
}

TEST(CommonFuncs, FindFilesByMask) {
  const fs::path d = startup_test::FreshDir("findmask");
  for (const char* f : {"a.app", "B.APP", "x.appx", "c.trd", "noext"}) WriteFile(d / f, "");
  fs::create_directories(d / "dir.app");
  std::vector<std::string> list{"old"};
  corvell::FindFilesByMask(d.string(), "*.app", list, true);
  // The match ignores case and covers the whole name, so x.appx is out, as is the directory
  // dir.app. Upper case sorts first, hence B.APP before a.app. The true flag drops the "old"
  // entry.
  EXPECT_EQ(list, (std::vector<std::string>{(d / "B.APP").string(), (d / "a.app").string()}));
  corvell::FindFilesByMask(d.string(), "", list, true);
  // An empty mask takes all five files, still without the directory.
  EXPECT_EQ(list.size(), 5u);
  corvell::FindFilesByMask((d / "missing").string(), "*.app", list, false);
  EXPECT_EQ(list.size(), 5u);
  EXPECT_TRUE(corvell::MatchesMask("abc.DB", "[a-c]?c.db"));
  EXPECT_FALSE(corvell::MatchesMask("xbc.db", "[a-c]?c.db"));
}

TEST(CommonFuncs, FindFilesRecursive) {
  const fs::path d = startup_test::FreshDir("findrec");
  for (const char* f : {"a.db", "s/b.DB", "s/t/c.db", "s/t/c.txt"}) WriteFile(d / f, "");
  std::vector<std::string> list;
  // The depth counts directory levels: -1 has no limit, 2 covers the start directory and its
  // direct children, 0 searches nothing. The next flag chooses full paths or bare names, and the
  // last one skips files lying directly in the start directory, which leaves just b.DB.
  corvell::FindFilesRecursive(d.string(), list, "*.db", -1, true, false);
  EXPECT_EQ(list, (std::vector<std::string>{(d / "a.db").string(), (d / "s/b.DB").string(), (d / "s/t/c.db").string()}));
  list.clear();
  corvell::FindFilesRecursive(d.string(), list, "*.db", 2, false, false);
  EXPECT_EQ(list, (std::vector<std::string>{"a.db", "b.DB"}));
  list.clear();
  corvell::FindFilesRecursive(d.string(), list, "*.db", 2, false, true);
  EXPECT_EQ(list, (std::vector<std::string>{"b.DB"}));
  list.clear();
  corvell::FindFilesRecursive(d.string(), list, "*.db", 0, true, false);
  EXPECT_TRUE(list.empty());
}

TEST(CommonFuncs, PathEnvironment) {
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/usr/bin:/bin", 1);
  corvell::AddToPathEnv("/opt/corvell/M7");
  // The trailing slash does not make a new entry, so the directory is listed once.
  corvell::AddToPathEnv("/opt/corvell/M7/");
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin:/opt/corvell/M7");
  corvell::AddToPathEnv("");
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin:/opt/corvell/M7");
  corvell::RemoveFromPathEnv("/opt/corvell/M7");
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin");
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(CommonFuncs, RemoveDirTreeKeepsReadOnlyFilesAndNeverFollowsLinks) {
  const fs::path d = startup_test::FreshDir("rmtree");
  const fs::path outside = startup_test::FreshDir("rmtree_outside");
  WriteFile(outside / "keep.txt", "x");
  WriteFile(d / "t/a.txt", "a");
  WriteFile(d / "t/sub/b.txt", "b");
  WriteFile(d / "t/ro/locked.txt", "r");
  ::chmod((d / "t/ro/locked.txt").c_str(), 0444);
  fs::create_directory_symlink(outside, d / "t/link");
  // One read-only file makes the answer false, yet the removal goes on with the rest. POSIX lets a
  // file be unlinked whatever its own mode, so keeping locked.txt depends on the function looking
  // at that mode itself.
  EXPECT_FALSE(corvell::RemoveDirTree((d / "t").string()));
  EXPECT_TRUE(fs::exists(d / "t/ro/locked.txt"));
  EXPECT_FALSE(fs::exists(d / "t/a.txt"));
  EXPECT_FALSE(fs::exists(d / "t/sub"));
  // symlink_status examines the link itself; a plain exists would follow it to the outside
  // directory and report that instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(d / "t/link")));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  ::chmod((d / "t/ro/locked.txt").c_str(), 0644);
  EXPECT_TRUE(corvell::RemoveDirTree((d / "t").string()));
  EXPECT_FALSE(fs::exists(d / "t"));
  EXPECT_TRUE(corvell::RecreateDirectory((d / "t/new").string()));
  EXPECT_TRUE(fs::is_directory(d / "t/new"));
}

TEST(CommonFuncs, SmallHelpers) {
  EXPECT_EQ(corvell::IncludeTrailingBackslash(""), "\\");
  EXPECT_EQ(corvell::IncludeTrailingBackslash("a\\"), "a\\");
  EXPECT_EQ(corvell::IncludeTrailingBackslash("a\\b"), "a\\b\\");
  // A path starting with "/" gets a slash rather than a backslash.
  EXPECT_EQ(corvell::IncludeTrailingBackslash("/a/b"), "/a/b/");
  EXPECT_EQ(corvell::StrToHexText("\x01\xAB" "z"), "01AB7A");
  std::vector<std::string> list;
  corvell::SplitToList(" a;b; ", ";", list);
  // Pieces are trimmed and the empty one after the last ";" is kept, whereas a wholly blank text
  // gives no pieces at all.
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", ""}));
  list.clear();
  corvell::SplitToList("  ", ";", list);
  EXPECT_TRUE(list.empty());
  // A placeholder without an argument becomes empty text.
  EXPECT_EQ(corvell::FormatText("%s=%d;%s", {"a", "1"}), "a=1;");
  EXPECT_EQ(corvell::LoadFileText("/nonexistent/file"), "");
}

TEST(CommonFuncs, SharedIniFiles) {
  Install inst("sharedini");
  EXPECT_EQ(corvell::GetTvCommonIniPath(), win::CommonRoot() + "Tavrin/Common/TvCommon.ini");
  EXPECT_TRUE(corvell::WriteTvCommonIni("Common", "Areacode", "4403"));
  EXPECT_NE(ReadFile(corvell::GetTvCommonIniPath()).find("Areacode=4403"), std::string::npos);
  EXPECT_TRUE(corvell::WriteCookieIni("AppInfo", "gdsVer", "2"));
  EXPECT_NE(ReadFile(inst.dir / "cookie.ini").find("gdsVer=2"), std::string::npos);
  EXPECT_EQ(corvell::GetTempFolder(), (inst.dir / "LQMHTemp").string() + "/");
}

}  // namespace
