/*
 * Tests the INI functions and the file helpers under them on real files, each test in its own
 * temporary folder. Most write exact bytes with WriteRaw, read or change them through the library,
 * and compare the whole file with ReadAll, so that line ends, comments and order count as well as
 * values. The free profile functions and TIniFile are often used on the same file, since both must
 * see the same content. The last tests cover replacing a file in one step and clearing the
 * temporary files that ended writers leave.
 */
#include "win/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "tempdir.h"
#include "win/files.h"

namespace fs = std::filesystem;
using platform_test::TempDir;

namespace {

// Binary mode, so line ends are compared as they are on disk. A missing file reads as empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// Replaces the file. The stream is a temporary, so it is flushed and closed before the next
// statement reads the file.
void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// "名称" and "社保" in GBK.
const std::string kGbkName = "\xC3\xFB\xB3\xC6";
// The value ends in a plain space, backslash and pipe, which must come through unchanged next to
// the two-byte characters.
const std::string kGbkValue = "\xC9\xE7\xB1\xA3 \x5C\x7C";

TEST(Ini, MissingFileGivesTheDefault) {
  TempDir dir;
  EXPECT_EQ(win::GetPrivateProfileString("A", "k", "def", dir / "none.ini"), "def");
  EXPECT_EQ(win::GetPrivateProfileInt("A", "k", 7, dir / "none.ini"), 7);
  win::TIniFile ini(dir / "none.ini");
  EXPECT_EQ(ini.ReadInteger("A", "k", -3), -3);
  EXPECT_TRUE(ini.ReadBool("A", "k", true));
  EXPECT_TRUE(ini.ReadSections().empty());
  // Looking up a value must not create the file.
  EXPECT_FALSE(fs::exists(dir / "none.ini"));
}

TEST(Ini, LookupRulesTable) {
  TempDir dir;
  const std::string f = dir / "a.ini";
  WriteRaw(f,
           "orphan=before any section\r\n"
           "[Main]\r\n"
           "  Key One  =  value with  inner  blanks \t\r\n"
           "novalue\r\n"
           "; comment=not a key\r\n"
           "Quoted=\"  kept  \"\r\n"
           "Half=\"open\r\n"
           "Dup=first\r\n"
           "Dup=second\r\n"
           "Expr=a=b\r\n"
           "Empty=\r\n"
           "Num=42abc\r\n"
           "Hex=$1F\r\n"
           "[ Other ]\n"
           "k=other\n"
           "[main]\r\n"
           "late=in a repeated section\r\n");
  // The default "(def)" occurs nowhere in the file, so a missing key can be told from one with an
  // empty value, as "Empty" shows. "late" is not found because only the first of two sections with
  // the same name is searched.
  struct Case {
    const char *section, *key, *expected;
  } cases[] = {
      {"main", "key one", "value with  inner  blanks"},
      {"MAIN", "KEY ONE", "value with  inner  blanks"},
      {" Main ", " Key One ", "value with  inner  blanks"},
      {"Main", "orphan", "(def)"},
      {"Main", "novalue", "(def)"},
      {"Main", "; comment", "(def)"},
      {"Main", "Quoted", "  kept  "},
      {"Main", "Half", "\"open"},
      {"Main", "dup", "first"},
      {"Main", "Expr", "a=b"},
      {"Main", "Empty", ""},
      {"other", "K", "other"},
      {"Main", "late", "(def)"},
      {"Nope", "k", "(def)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(win::GetPrivateProfileString(c.section, c.key, "(def)", f), c.expected)
        << c.section << "/" << c.key;
  // The free function reads leading digits, so "42abc" gives 42. A value without any, "a=b", gives
  // 0 and not the default 5, which is for missing keys.
  EXPECT_EQ(win::GetPrivateProfileInt("Main", "Num", 5, f), 42);
  EXPECT_EQ(win::GetPrivateProfileInt("Main", "Expr", 5, f), 0);
  win::TIniFile ini(f);
  EXPECT_EQ(ini.ReadInteger("Main", "Num", 5), 5);  // Delphi: not a whole number
  // "$" marks a hexadecimal number: 1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("Main", "Hex", 5), 31);
  // The repeated [main] is listed once, in its first spelling, and the blanks inside "[ Other ]"
  // are dropped.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "Other"}));
  EXPECT_EQ(ini.ReadSection("other"), (std::vector<std::string>{"k"}));
  EXPECT_TRUE(ini.ValueExists("MAIN", "empty"));
  // A line without "=" is no value, whereas "Empty=" is one.
  EXPECT_FALSE(ini.ValueExists("MAIN", "novalue"));
  EXPECT_TRUE(ini.SectionExists("oTher"));
  EXPECT_FALSE(ini.SectionExists("Nope"));
}

TEST(Ini, GbkBytesAreKeptAsWritten) {
  TempDir dir;
  const std::string f = dir / "gbk.ini";
  WriteRaw(f, "[" + kGbkName + "]\r\n" + kGbkName + "=" + kGbkValue + "\r\n");
  EXPECT_EQ(win::GetPrivateProfileString(kGbkName, kGbkName, "", f), kGbkValue);
  win::TIniFile ini(f);
  ASSERT_TRUE(ini.WriteString(kGbkName, "Other", kGbkValue + "2"));
  EXPECT_EQ(ini.ReadString(kGbkName, "other", ""), kGbkValue + "2");
  // The new key follows the last one of its section with the file's CRLF line end, and keeps the
  // spelling it was written with although lookups ignore case.
  EXPECT_EQ(ReadAll(f), "[" + kGbkName + "]\r\n" + kGbkName + "=" + kGbkValue + "\r\nOther=" + kGbkValue +
                            "2\r\n");
}

TEST(Ini, RewriteKeepsOtherLinesCommentsAndOrder) {
  TempDir dir;
  const std::string f = dir / "keep.ini";
  // Uses bare LF line ends and has none after the last line, so the rewrite must keep the first
  // and supply the second.
  WriteRaw(f,
           "; header comment\n"
           "[A]\n"
           "x = 1\n"
           "; inner comment\n"
           "y=2\n"
           "\n"
           "[B]\n"
           "z=3");
  // The existing line keeps its key's spelling, "x" and not "X", but loses the blanks around "=".
  ASSERT_TRUE(win::WritePrivateProfileString("a", "X", "10", f));
  // A new key goes after the last filled line of its section, before the blank line that sets off
  // [B].
  ASSERT_TRUE(win::WritePrivateProfileString("A", "new", "n", f));
  ASSERT_TRUE(win::WritePrivateProfileString("b", "w", "4", f));
  // A missing section is added at the end of the file, without a blank line before it.
  ASSERT_TRUE(win::WritePrivateProfileString("C", "c", "5", f));
  EXPECT_EQ(ReadAll(f),
            "; header comment\n"
            "[A]\n"
            "x=10\n"
            "; inner comment\n"
            "y=2\n"
            "new=n\n"
            "\n"
            "[B]\n"
            "z=3\n"
            "w=4\n"
            "[C]\n"
            "c=5\n");
}

TEST(Ini, DeleteKeyAndSection) {
  TempDir dir;
  const std::string f = dir / "del.ini";
  WriteRaw(f, "[A]\r\nk=1\r\nK=2\r\nm=3\r\n[B]\r\nb=1\r\n");
  win::TIniFile ini(f);
  // Removes both "k=1" and "K=2", since the keys differ only in case. If only the first went, the
  // second would come to light as the value.
  ASSERT_TRUE(ini.DeleteKey("a", "k"));
  EXPECT_EQ(ReadAll(f), "[A]\r\nm=3\r\n[B]\r\nb=1\r\n");
  EXPECT_FALSE(ini.ValueExists("A", "k"));
  EXPECT_TRUE(ini.DeleteKey("A", "none"));  // nothing to do
  // No value means delete. The header [B] stays even though its last key is gone.
  ASSERT_TRUE(win::WritePrivateProfileString("B", "b", std::nullopt, f));
  EXPECT_EQ(ReadAll(f), "[A]\r\nm=3\r\n[B]\r\n");
  ASSERT_TRUE(ini.EraseSection("a"));
  EXPECT_EQ(ReadAll(f), "[B]\r\n");
  EXPECT_EQ(win::GetPrivateProfileSectionNames(f), std::vector<std::string>{"B"});
}

TEST(Ini, NewFileAndFolderAreCreated) {
  TempDir dir;
  const std::string f = dir / "sub/deeper/new.ini";
  win::TIniFile ini(f);
  // The first write has to make both missing folders as well as the file.
  ASSERT_TRUE(ini.WriteInteger("S", "n", -12));
  ASSERT_TRUE(ini.WriteBool("S", "b", true));
  // A new file gets CRLF line ends, and true is written as 1.
  EXPECT_EQ(ReadAll(f), "[S]\r\nn=-12\r\nb=1\r\n");
  EXPECT_EQ(ini.ReadInteger("s", "N", 0), -12);
  EXPECT_TRUE(ini.ReadBool("s", "B", false));
  EXPECT_EQ(ini.ReadSectionValues("S"), (std::vector<std::string>{"n=-12", "b=1"}));
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir / "sub/deeper")) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Ini, WindowsStyleNamesResolveCaseInsensitively) {
  TempDir dir;
  fs::create_directories(dir / "AppComs/Main");
  WriteRaw(dir / "AppComs/Main/ZevoCommon.ini", "[Sys]\nName=zevo\n");
  // Differs from the real path in case and in its separators. The write must land in the existing
  // file and not make a second one beside it.
  const std::string f = dir.path() + "APPCOMS\\main\\zevocommon.INI";
  EXPECT_EQ(win::GetPrivateProfileString("sys", "name", "", f), "zevo");
  ASSERT_TRUE(win::WritePrivateProfileString("sys", "name", "new", f));
  EXPECT_EQ(ReadAll(dir / "AppComs/Main/ZevoCommon.ini"), "[Sys]\nName=new\n");
}

TEST(Ini, BomIsKeptAndIgnoredForLookups) {
  TempDir dir;
  const std::string f = dir / "bom.ini";
  // Taken as text, the three mark bytes would stand before "[" and hide the first section.
  WriteRaw(f, "\xEF\xBB\xBF[A]\nk=v\n");
  EXPECT_EQ(win::GetPrivateProfileString("A", "k", "", f), "v");
  ASSERT_TRUE(win::WritePrivateProfileString("A", "k", "w", f));
  EXPECT_EQ(ReadAll(f), "\xEF\xBB\xBF[A]\nk=w\n");
}

TEST(Ini, BadArgumentsAreRefused) {
  TempDir dir;
  const std::string f = dir / "bad.ini";
  EXPECT_FALSE(win::WritePrivateProfileString("", "k", "v", f));
  EXPECT_FALSE(win::WritePrivateProfileString("A", " ", "v", f));
  // A line break in the value would become a further line of the file.
  EXPECT_FALSE(win::WritePrivateProfileString("A", "k", "two\nlines", f));
  // The refusal comes before anything is created.
  EXPECT_FALSE(fs::exists(f));
}

TEST(Ini, ConcurrentWritersDoNotLoseOrCorrupt) {
  TempDir dir;
  const std::string f = dir / "threads.ini";
  // Four threads, each with its own TIniFile, make 100 writes to one file. Each has its own
  // section, so an update lost between reading and rewriting the file shows as fewer than 25 keys.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      win::TIniFile ini(f);
      for (int i = 0; i < 25; ++i)
        ini.WriteInteger("T" + std::to_string(t), "k" + std::to_string(i), i);
    });
  for (auto& th : threads) th.join();
  win::TIniFile ini(f);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(ini.ReadSection("T" + std::to_string(t)).size(), 25u);
    EXPECT_EQ(ini.ReadInteger("T" + std::to_string(t), "k24", -1), 24);
  }
}

TEST(Files, AtomicWriteKeepsPermissions) {
  // The flushed write and the working-file write replace alike.
  for (auto* write : {&win::WriteFileAtomic, &win::WriteWorkFile}) {
    // A new folder for each write function, so the count of entries below starts from nothing.
    TempDir dir;
    const std::string f = dir / "perm.txt";
    ASSERT_TRUE(write(f, "one", true));
    // Narrowed to the owner before the second write, so that a replacement with default
    // permissions would be noticed.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write(f, "two", true));
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(win::ReadFileBytes(f).value_or(""), "two");
    EXPECT_FALSE(win::ReadFileBytes(dir / "none").has_value());
    // The last argument decides whether a missing folder is made: with false the write fails, with
    // true it succeeds.
    EXPECT_FALSE(write(dir / "no/folder.txt", "x", false));
    EXPECT_TRUE(write(dir / "made/folder.txt", "x", true));
    // The two entries are "perm.txt" and "made"; the refused write must not have left a folder
    // "no".
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temporary left
  }
}

}  // namespace

namespace {

TEST(Files, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string f = dir / "ro.ini";
  WriteRaw(f, "[A]\nk=1\n");
  // Only the file is read-only. Its folder stays writable, so renaming a new file over it would
  // work, and the write has to look at the file's own permissions.
  fs::permissions(f, fs::perms::owner_read);
  EXPECT_FALSE(win::WritePrivateProfileString("A", "k", "2", f));
  EXPECT_EQ(win::GetPrivateProfileString("A", "k", "", f), "1");
}

}  // namespace

TEST(Files, TemporaryFilesOfEndedWritersAreRemoved) {
  struct TCase {
    const char* name;
    bool temp;
    unsigned pid;
  };
  // A temporary name starts with a dot and ends in ".~", the writer's process id, "-" and a
  // number; a path may stand before it. Each false case breaks one part: no dot, no id, no number,
  // a letter in the id, the id 0, or no ending at all.
  const TCase names[] = {
      {".UserConfig_A01.ini.~123-0", true, 123},  {"/a/b/.FuncConfig.pf.~4567-12", true, 4567},
      {"UserConfig_A01.ini.~123-0", false, 0},    {".x.~-1", false, 0},
      {".x.~12-", false, 0},                      {".x.~12a-1", false, 0},
      {".x.~0-1", false, 0},                      {".x", false, 0},
  };
  for (const TCase& c : names) {
    SCOPED_TRACE(c.name);
    unsigned pid = 0;
    EXPECT_EQ(win::IsAtomicWriteTemp(c.name, pid), c.temp);
    if (c.temp) EXPECT_EQ(pid, c.pid);
  }
  // The id of an ended process, and this (running) one.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is reaped, an ended child still holds its process id and could pass for a running
  // one.
  waitpid(child, nullptr, 0);
  const platform_test::TempDir tmp;
  const fs::path dir = fs::path(tmp.path()) / "files";
  fs::create_directories(dir / "sub" / "deeper");
  const std::string dead = std::to_string(child), alive = std::to_string(getpid());
  for (const fs::path& p : {dir / (".a.ini.~" + dead + "-0"), dir / "sub" / "deeper" / (".b.pf.~" + dead + "-3"),
                            dir / (".c.ini.~" + alive + "-0"), dir / "a.ini"})
    std::ofstream(p) << "x";
  // The two files of the ended process go, one at the top and one two folders down.
  EXPECT_EQ(win::RemoveStaleWriteTemps(dir.string()), 2);
  EXPECT_FALSE(fs::exists(dir / (".a.ini.~" + dead + "-0")));
  EXPECT_FALSE(fs::exists(dir / "sub" / "deeper" / (".b.pf.~" + dead + "-3")));
  EXPECT_TRUE(fs::exists(dir / (".c.ini.~" + alive + "-0")));  // its writer still runs
  EXPECT_TRUE(fs::exists(dir / "a.ini"));
  // Not below the depth asked for.
  std::ofstream(dir / "sub" / "deeper" / (".d.~" + dead + "-1")) << "x";
  // The new file lies two folders down, so a depth of 1 does not reach it, though the call without
  // a depth did.
  EXPECT_EQ(win::RemoveStaleWriteTemps(dir.string(), 1), 0);
}
