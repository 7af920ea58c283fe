// Runs a tiny helper program and reads the log file it leaves next to itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
namespace fs = std::filesystem;

// The log's closing line, compared in full by the tests. It has 48 "=" signs, so it is 52
// characters long.
const std::string kEndLine = "<<" + std::string(48, '=') + ">>";

// What one helper run left behind. The text is filled only when the log existed, and the file is
// already deleted when the struct is returned, so log serves as a name and can't be opened again.
struct HelperRun {
  pid_t pid = 0;
  fs::path log;
  bool exists = false;
  std::string text;
};

// Starts the helper as a child process, waits for it and collects its log. The argv entries point
// into program and copy, so neither may be changed between filling argv and execv.
HelperRun RunHelper(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = STARTUP_LOG_HELPER;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  HelperRun run;
  run.pid = fork();
  if (run.pid == 0) {
    execv(program.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output inherited
    // from the test program, and the code 127 makes the parent's status check fail.
    _exit(127);
  }
  int status = 0;
  // Waiting first matters because the log may get its closing line only while the helper exits.
  waitpid(run.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const fs::path exe(program);
  // The process id is part of the log's name, so runs don't share a file: id 123 gives
  // "<program>_123.log".
  run.log = exe.parent_path() /
            (exe.filename().string() + "_" + std::to_string(run.pid) + ".log");
  run.exists = fs::exists(run.log);
  if (run.exists) {
    run.text = startup_test::ReadFile(run.log);
    // A log left here could be mistaken for a new one if the system reuses the process id.
    fs::remove(run.log);
  }
  return run;
}

// Splits at CR LF. A last piece without it gets a visible mark, so "a\r\nb" gives "a" and "b<no CR
// LF>" and the comparison fails instead of hiding the missing line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// Checks the time stamp and cuts it off. It takes 27 characters: 2 brackets, 10 for the date, a
// blank, 12 for the time with milliseconds, and 2 blanks.
std::string Message(const std::string& line) {
  static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]  )");
  EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  return line.size() > 27 ? line.substr(27) : std::string();
}

TEST(ProcessLogTest, SwitchOnWritesFirstAndLastLine) {
  for (const char* flag : {"-DEBUG", "/debug", "-Debug"}) {
    HelperRun run = RunHelper({"FrameCode=A01", flag});
    ASSERT_TRUE(run.exists) << flag;
    std::vector<std::string> lines = Lines(run.text);
    ASSERT_EQ(lines.size(), 3u) << run.text;
    const std::string first = Message(lines[0]);
    // rfind with position 0 can match only at the start, so this is a prefix test. It stops before
    // the thread id, whose value the test can't predict.
    EXPECT_EQ(first.rfind("Process begin;Name: startup_log_helper; handle: " +
                              std::to_string(run.pid) + "; UIThreadID: ",
                          0),
              0u)
        << first;
    EXPECT_NE(first.find("; CommandLine: " + std::string(STARTUP_LOG_HELPER) +
                         " FrameCode=A01 " + flag + ";"),
              std::string::npos)
        << first;
    EXPECT_EQ(Message(lines[1]), "helper running");
    EXPECT_EQ(Message(lines[2]), kEndLine);  // nothing written after the end
  }
}

TEST(ProcessLogTest, SwitchMustBeTheWholeArgumentWithSign) {
  for (const char* flag : {"DEBUG", "-DEBUGX", "--DEBUG", "x=-DEBUG"}) {
    HelperRun run = RunHelper({flag});
    EXPECT_FALSE(run.exists) << flag;
  }
}

// With "keep-open" a message is still logged before the closing line, which then appears once, as
// the last of four lines. In the normal run it is the last of three.
TEST(ProcessLogTest, ClosingLineWrittenAtExitOnce) {
  HelperRun run = RunHelper({"-DEBUG", "keep-open"});
  ASSERT_TRUE(run.exists);
  std::vector<std::string> lines = Lines(run.text);
  ASSERT_EQ(lines.size(), 4u) << run.text;
  EXPECT_EQ(Message(lines[2]), "after the end");
  EXPECT_EQ(Message(lines[3]), kEndLine);
}

// The three hidden values share the word "secret", so one search covers them. Masking replaces
// just the value: the key and neighbouring items such as apphandle=7 stay readable.
TEST(ProcessLogTest, SecretsOnTheCommandLineAreMasked) {
  HelperRun run = RunHelper({"-DEBUG", "CZY_DM=op1;PWD=secret1", "etaxPassword=secret2",
                       "Token=secret3;apphandle=7"});
  ASSERT_TRUE(run.exists);
  EXPECT_EQ(run.text.find("secret"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("CZY_DM=op1;PWD=***"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("Token=***;apphandle=7"), std::string::npos) << run.text;
}

}  // namespace
