/*
 * Checks splitting and joining of command lines, the search for processes by image, parent and
 * command line text, the ways to end them, and running a program to its exit code. The process
 * tests work on real children of one helper program, whose first argument picks what it does. A
 * fresh child may still show its parent's image, so tests wait until its path is the helper's
 * before they search. Each child has to be waited for at the end, or it stays behind as a zombie.
 */
#include "browser/processhelpers.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "startup/cmdline.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/text.h"

namespace {

using platform_test::Child;

// Waits until the child runs its own program (right after the start it may not yet).
void WaitForExec(pid_t pid) {
  // At most 1000 rounds of 2 ms, about two seconds. Running out of rounds is not reported here.
  for (int i = 0; i < 1000; ++i) {
    const auto exe = win::ProcessExePath(static_cast<win::DWORD>(pid));
    if (exe && exe->find("browser_test_child") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Joining has to quote so that splitting gives back the same arguments, including an empty one.
// The final backslashes are the hard case: a closing quote follows them, and they must not escape
// it.
TEST(CommandLines, SplitUndoesTheJoin) {
  const std::vector<std::vector<std::string>> cases = {
      {"/x/Corvell", "FrameCode=A01;CHKAPPRUN=1"},
      {"/x/Corvell", "a b", "tab\there", "say \"hi\"", ""},
      {"/x/with space/prog", "\"", "back\\slash", "q\\\"q"},
      {"/x/Corvell", "a b\\", "c d\\\\", "\" \\", "\\", "x\\\""},  // final backslashes
  };
  for (const auto& args : cases) {
    const std::string line = corvell::JoinCommandLine(args);
    EXPECT_EQ(corvell::SplitCommandLine(line), args) << line;
  }
  EXPECT_TRUE(corvell::SplitCommandLine("   ").empty());
  // Several blanks separate only once, and text directly behind a closing quote belongs to the
  // same argument.
  EXPECT_EQ(corvell::SplitCommandLine("a  \"b c\"d"), (std::vector<std::string>{"a", "b cd"}));
}

// The first argument becomes the value of ProcessFilePath and each further one is copied unquoted
// with a ";" behind it, so arguments of the form Key=Value become parameters. An empty command
// line still yields the key with an empty value.
TEST(CommandLines, ParamsNameTheProgramAndEndEveryArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* params;
  } cases[] = {
      {{"/x/Corvell", "FrameCode=A01", "silence=1"}, "ProcessFilePath=/x/Corvell;FrameCode=A01;silence=1;"},
      {{"/x/my prog", "a b", "say \"hi\""}, "ProcessFilePath=/x/my prog;a b;say \"hi\";"},
      {{"/x/Corvell"}, "ProcessFilePath=/x/Corvell;"},
  };
  for (const auto& c : cases) EXPECT_EQ(corvell::CmdLineToParamStr(corvell::JoinCommandLine(c.args)), c.params);
  EXPECT_EQ(corvell::CmdLineToParamStr(""), "ProcessFilePath=;");
}

TEST(ProcessHelpers, AChildIsListedFoundAndKilled) {
  Child child({BROWSER_CHILD, "sleep", "a b", "say \"hi\""});
  // The child's own line shows that it is up before it is searched for.
  ASSERT_EQ(child.ReadLine(), "ready");
  WaitForExec(child.Pid());
  const std::string exe = *win::ProcessExePath(static_cast<win::DWORD>(child.Pid()));

  win::TStringList list;
  // An entry from before the call, which the listing has to remove.
  list.Add("stale entry");
  // Neither the case nor the ".exe" suffix of the asked name may matter, since the helper's file
  // name has lower case and no suffix.
  ASSERT_TRUE(corvell::GetSameNameProcessList("BROWSER_TEST_CHILD.exe", list));
  // An entry is the id, "=" and the command line, quoted again where an argument has blanks or
  // quotes. Its value part can therefore be parsed once more, as done below.
  const std::string expected = std::to_string(child.Pid()) + "=" + exe + " sleep \"a b\" \"say \\\"hi\\\"\"";
  EXPECT_NE(list.IndexOf(expected), -1) << list.Text();
  EXPECT_EQ(list.IndexOf("stale entry"), -1);
  const int i = list.IndexOf(expected);
  ASSERT_GE(i, 0);
  EXPECT_EQ(corvell::CmdLineToParamStr(list.ValueFromIndex(i)),
            "ProcessFilePath=" + exe + ";sleep;a b;say \"hi\";");

  // The own program is never listed.
  win::TStringList own;
  corvell::GetSameNameProcessList(*win::ProcessExePath(win::GetCurrentProcessId()), own);
  // rfind with position 0 tests the start of the line only, so an id inside another entry's
  // arguments does not count.
  for (const auto& line : own) EXPECT_NE(line.rfind(std::to_string(getpid()) + "=", 0), 0u) << line;
  EXPECT_FALSE(corvell::GetSameNameProcessList("no-such-program.exe", own));
  // A search without a match still empties the list it is given.
  EXPECT_EQ(own.Count(), 0);

  win::DWORD pid = 0;
  EXPECT_TRUE(corvell::FindProcessByCmdLine(win::AsciiUpper(exe) + ".exe", pid));
  EXPECT_EQ(pid, static_cast<win::DWORD>(child.Pid()));
  // The whole path has to match; a longer name with the same beginning does not.
  EXPECT_FALSE(corvell::FindProcessByCmdLine(exe + "x", pid));

  // 0 means that the process was ended within the time limit. The child then reports the signal as
  // a negative status.
  EXPECT_EQ(corvell::WaitForKillProcess(static_cast<win::DWORD>(child.Pid()), 2000), 0);
  EXPECT_EQ(child.Wait(), -SIGKILL);
}

// Here the child is started with win::CreateProcess and so is a direct child of this test, which
// lets the parent filter be checked.
TEST(ProcessHelpers, FinderFiltersByPathParentAndTexts) {
  std::vector<win::DWORD> started;
  // Ends and reaps the children even when an ASSERT leaves the test early. It refers to the vector
  // and does not copy it, so ids added after its construction are covered.
  struct Reaper {
    std::vector<win::DWORD>& pids;
    ~Reaper() {
      for (win::DWORD pid : pids) {
        if (win::ProcessIsRunning(pid)) kill(static_cast<pid_t>(pid), SIGKILL);
        int code = 0;
        win::WaitForProcess(pid, 5000, code);
      }
    }
  } reaper{started};
  const win::DWORD pid = win::CreateProcess(BROWSER_CHILD, {"idle", "group=A;x", "Mutex=M1"});
  ASSERT_NE(pid, 0u);
  started.push_back(pid);
  // An empty path also counts as different, so the loop runs on until the child shows the helper's
  // image or about two seconds are over.
  for (int i = 0; i < 1000 && win::ProcessExePath(pid) != std::string(BROWSER_CHILD); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::string image = win::AsciiUpper(BROWSER_CHILD) + ".EXE";
  const win::DWORD self = win::GetCurrentProcessId();
  // Parent 0 means any parent. One excluded text in the command line is enough to drop a process,
  // and one of the required texts is enough to keep it: with "group=B" and "group=A" the child
  // matches by the second.
  struct Case {
    win::DWORD parent;
    std::vector<std::string> excluded, required;
    bool found;
  } cases[] = {
      {0, {}, {}, true},
      {self, {""}, {"", ""}, true},          // empty texts filter nothing
      {self, {}, {"group=B", "group=A"}, true},  // any required text
      {self, {}, {"GROUP=A"}, false},        // texts are case-sensitive
      {self, {"Mutex=M1"}, {"group=A"}, false},
      {0x7FFFFFF0, {}, {}, false},           // another parent
  };
  for (const auto& c : cases) {
    win::DWORD found = 0;
    const bool ok = corvell::FindProcessByCmdLineEx(image, found, c.parent, c.excluded, c.required);
    EXPECT_EQ(ok, c.found) << c.parent;
    if (ok) {
      // Another copy of the program may run for another test; ours is among the matches.
      EXPECT_NE(found, self);
    }
  }
  win::DWORD none = 0;
  EXPECT_FALSE(corvell::FindProcessByCmdLineEx(std::string(BROWSER_CHILD) + "x", none, 0, {}, {}));
  // Parent and text together limit the kill to the child of this test, so other running copies of
  // the helper are left alone. The result is the number of processes killed.
  EXPECT_EQ(corvell::KillProcessesByCmdLineEx(image, self, {}, {"Mutex=M1"}), 1);
  int code = 0;
  EXPECT_TRUE(win::WaitForProcess(pid, 5000, code));
  // WaitForProcess reports an end by signal as 128 plus its number, 137 for SIGKILL.
  EXPECT_EQ(code, 128 + SIGKILL);
  // The child has been reaped by now, so nothing matches any more.
  EXPECT_EQ(corvell::KillProcessesByCmdLineEx(image, self, {}, {"Mutex=M1"}), 0);
}

TEST(ProcessHelpers, KillProcessByCmdSignalsWithoutAShell) {
  Child child({BROWSER_CHILD, "sleep"});
  ASSERT_EQ(child.ReadLine(), "ready");
  EXPECT_EQ(corvell::KillProcessByCmd(static_cast<win::DWORD>(child.Pid())), 1);
  EXPECT_EQ(child.Wait(), -SIGKILL);
  // Id 0 must not reach the system's kill, where it means the caller's whole process group, this
  // test included. The answer is 1 all the same.
  EXPECT_EQ(corvell::KillProcessByCmd(0), 1);  // nothing is signalled
  EXPECT_TRUE(corvell::AdjustProcessPrivilege(win::GetCurrentProcessId(), "SeDebugPrivilege"));
}

// Both ids are refused before any signal: as a pid_t, 0xFFFFFFFF is -1, which kill takes as every
// process the caller may signal.
TEST(ProcessHelpers, WaitForKillProcessReportsWhatItCouldNotDo) {
  EXPECT_EQ(corvell::WaitForKillProcess(0, 10), static_cast<int>(win::ERROR_INVALID_PARAMETER));
  EXPECT_EQ(corvell::WaitForKillProcess(0xFFFFFFFF, 10), static_cast<int>(win::ERROR_INVALID_PARAMETER));
}

// An exit status keeps only its low eight bits, so 511 arrives as 255.
TEST(ProcessHelpers, TheOwnProcessEndsWithTheCodeSetBefore) {
  struct Case {
    const char* cmd;
    const char* code;
    int status;
  } cases[] = {{"killself", "7", 7}, {"killself", "0", 0}, {"terminateself", "511", 255}};
  for (const auto& c : cases) {
    Child child({BROWSER_CHILD, c.cmd, c.code});
    if (std::string(c.cmd) == "killself") {
      EXPECT_EQ(child.ReadAll(), "ending");  // flushed before the end
    }
    EXPECT_EQ(child.Wait(), c.status) << c.cmd << " " << c.code;
  }
}

// Children started through win::CreateProcess, killed and reaped when the test ends.
struct TStartedChildren {
  std::vector<win::DWORD> pids;
  // Answers 0 when nothing was started. The id is stored before the wait, so the destructor also
  // covers a child that is slow to show its image, for which about five seconds are allowed.
  win::DWORD Start(const std::vector<std::string>& args) {
    const win::DWORD pid = win::CreateProcess(BROWSER_CHILD, args);
    if (pid == 0) return 0;
    pids.push_back(pid);
    for (int i = 0; i < 2500 && win::ProcessExePath(pid) != std::string(BROWSER_CHILD); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return pid;
  }
  ~TStartedChildren() {
    for (win::DWORD pid : pids) {
      if (win::ProcessIsRunning(pid)) kill(static_cast<pid_t>(pid), SIGKILL);
      int code = 0;
      win::WaitForProcess(pid, 5000, code);
    }
  }
};

// The children differ only in their mark. The first text is required and the second excluded, so
// excluding "mark=A" has to find b. The parent filter keeps helpers started by other programs out
// of the result.
TEST(ProcessHelpers, FindByCmdLineWithOneTextAndTheSameNameList) {
  TStartedChildren children;
  const win::DWORD a = children.Start({"idle", "mark=A"});
  const win::DWORD b = children.Start({"idle", "mark=B"});
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  const win::DWORD self = win::GetCurrentProcessId();
  const std::string image = BROWSER_CHILD;

  win::DWORD pid = 0;
  EXPECT_TRUE(corvell::FindProcessByCmdLine(image, pid, "", "mark=A", self));
  EXPECT_EQ(pid, b);
  EXPECT_TRUE(corvell::FindProcessByCmdLine(image, pid, "", "mark=B", self));
  EXPECT_EQ(pid, a);
  EXPECT_TRUE(corvell::FindProcessByCmdLine(image, pid, "mark=A", "", self));
  EXPECT_EQ(pid, a);
  EXPECT_FALSE(corvell::FindProcessByCmdLine(image, pid, "", "", 0x7FFFFFF0));
  // Both children contain "mark=", but both also contain "idle", and the exclusion wins.
  EXPECT_FALSE(corvell::FindProcessByCmdLine(image, pid, "mark=", "idle", self));

  EXPECT_EQ(corvell::GetProcessImagePath(a), image);
  EXPECT_EQ(corvell::GetProcessCommandLine(a), image + " idle mark=A");
  EXPECT_EQ(corvell::GetProcessImagePath(0x7FFFFFF0), "");
  EXPECT_EQ(corvell::GetProcessCommandLine(0x7FFFFFF0), "");

  win::TStringList skip;
  // The skip list holds process ids as text, not names or whole entries.
  skip.Add(std::to_string(a));
  win::TStringList list;
  ASSERT_TRUE(corvell::GetSameNameProcessList("browser_test_child.exe", list, &skip));
  EXPECT_EQ(list.IndexOf(std::to_string(b) + "=" + image + " idle mark=B") >= 0, true) << list.Text();
  for (const auto& line : list) {
    EXPECT_NE(line.rfind(std::to_string(a) + "=", 0), 0u) << line;
    EXPECT_NE(line.rfind(std::to_string(self) + "=", 0), 0u) << line;
  }
  // Without a skip list, child a appears again, and the name matches without ".exe" as well.
  ASSERT_TRUE(corvell::GetSameNameProcessList("browser_test_child", list, nullptr));
  EXPECT_GE(list.IndexOf(std::to_string(a) + "=" + image + " idle mark=A"), 0) << list.Text();

  EXPECT_TRUE(corvell::KillProcessById(a));
  int code = 0;
  // Reaps the child, so that its id belongs to no process in the calls below.
  EXPECT_TRUE(win::WaitForProcess(a, 5000, code));
  EXPECT_EQ(code, 128 + SIGKILL);
  // Ids no process has count as ended.
  EXPECT_TRUE(corvell::KillProcessById(a));
  EXPECT_TRUE(corvell::KillProcessById(0x7FFFFFF0));
  EXPECT_TRUE(corvell::KillProcessById(0));
}

TEST(CommandLines, ParamStrOfAQuotedProgramPath) {
  // The quotes around the program are dropped and the blank stays in its path.
  EXPECT_EQ(corvell::CmdLineToParamStr("\"/opt/my app/x\" a b"), "ProcessFilePath=/opt/my app/x;a;b;");
}

class WinExec : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X letters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/winexec-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Empty lines are kept, which lets an empty argument be checked. A file that cannot be opened
  // gives an empty list.
  std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string dir_;
};

TEST_F(WinExec, AnswersTheExitCodeAndHandsArgumentsOverWhole) {
  std::string error;
  EXPECT_EQ(corvell::WinExecAndWait32(BROWSER_CHILD, std::string_view("exit 3"), error), 3);
  EXPECT_EQ(corvell::WinExecAndWait32(BROWSER_CHILD, std::string_view("exit 0"), error), 0);

  std::string folder = win::ProgramDir();
  // The expected folder has no final slash, except for the root, where the slash is the whole
  // path.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string file = dir_ + "/args";
  // The text form is split by the quoting rules, so the escaped quotes arrive as plain ones inside
  // one argument.
  EXPECT_EQ(corvell::WinExecAndWait32(BROWSER_CHILD, std::string_view("argv " + file + " \"a \\\"b\\\" c\" d"), error),
            0);
  // The first line is the program's own folder, ahead of the arguments that follow the file name.
  EXPECT_EQ(Lines(file), (std::vector<std::string>{folder, "a \"b\" c", "d"}));

  // The list form: quotes and blanks stay inside their argument.
  const std::vector<std::string> args = {"argv", file, "a \"b\" c", "x y", "\"", ""};
  EXPECT_EQ(corvell::WinExecAndWait32(BROWSER_CHILD, args, error), 0);
  EXPECT_EQ(Lines(file), (std::vector<std::string>{folder, "a \"b\" c", "x y", "\"", ""}));
}

TEST_F(WinExec, AMissingProgramAnswersMinusOneWithTheErrorText) {
  std::string error;
  EXPECT_EQ(corvell::WinExecAndWait32(dir_ + "/no-such-program", std::string_view("a"), error), -1);
  // The text begins with the error number in brackets; 2 stands for a file that was not found. The
  // size check below makes sure that more follows.
  EXPECT_EQ(error.rfind("[2]", 0), 0u) << error;
  EXPECT_GT(error.size(), 3u);
}

}  // namespace
