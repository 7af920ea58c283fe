// A module library for the controller tests. Every export appends one line to the file
// named by the environment variable FUNCCTRL_TEST_LOG: "<export>|<appHandle>|<parent>|
// <text in>|<capacity>" (text exports leave out the parent). Loading and unloading the
// library append "loaded" and "unloaded".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "brantle/moduleabi.h"

namespace {

// The file is opened and closed for each line, so a line is complete before an export goes on to
// throw. Without the variable nothing is recorded.
void Record(const std::string& line) {
  const char* path = std::getenv("FUNCCTRL_TEST_LOG");
  if (!path || !*path) return;
  std::ofstream(path, std::ios::app) << line << "\n";
}

// A null argument and a null buffer both read as "<null>", which keeps them apart from an empty
// text.
std::string In(char** buf) { return (buf && *buf) ? std::string(*buf) : std::string("<null>"); }

std::string Cap(char** buf) { return std::to_string(VuskMemSize(buf ? *buf : nullptr)); }

void Put(char** buf, const std::string& text) { brantle::PutModuleText(buf, text); }

// Recording comes first, because the answer overwrites the text that came in. Without an answer
// the caller's buffer is left as it was.
bool TextExport(const char* name, std::intptr_t app, char** text, const char* answer = nullptr) {
  Record(std::string(name) + "|" + std::to_string(app) + "|" + In(text) + "|" + Cap(text));
  if (answer) Put(text, answer);
  return true;
}

// As a global object it is constructed when the library is loaded and destroyed when it is
// unloaded. The environment variable must therefore be set before loading, or the "loaded" line is
// missing.
struct TLifetime {
  TLifetime() { Record("loaded"); }
  ~TLifetime() { Record("unloaded"); }
} g_lifetime;

}  // namespace

// C linkage keeps the names unmangled, so they can be looked up as written. Default visibility
// exports them even in a build that hides symbols.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

TEST_EXPORT bool InitSubApp(std::intptr_t app, char** text) { return TextExport("InitSubApp", app, text, "init ok"); }
TEST_EXPORT bool InitCompany(std::intptr_t app, char** text) { return TextExport("InitCompany", app, text); }
TEST_EXPORT bool FreeView(std::intptr_t app, char** text) { return TextExport("FreeView", app, text); }
TEST_EXPORT bool FreeCompany(std::intptr_t app, char** text) { return TextExport("FreeCompany", app, text); }
TEST_EXPORT bool FreeDLLProc(std::intptr_t app, char** text) { return TextExport("FreeDLLProc", app, text); }

TEST_EXPORT bool InitFails(std::intptr_t app, char** text) {
  TextExport("InitFails", app, text);
  // The reason for a refusal travels in the same buffer as the input, as a ResultMsgStr item
  // beside the false result.
  Put(text, "ResultMsgStr=init refused;");
  return false;
}

// The call is recorded before the throw, so the log proves that the export was reached. The
// exception then leaves through the C interface to the caller.
TEST_EXPORT bool InitThrows(std::intptr_t app, char** text) {
  TextExport("InitThrows", app, text);
  throw std::runtime_error("module broke");
}

// Fills every byte it may, and reports the capacity it saw.
TEST_EXPORT bool FillBuffer(std::intptr_t app, char** text) {
  TextExport("FillBuffer", app, text);
  // The text is as long as the whole buffer, with no byte left for the terminating zero, which
  // tests the limit in PutModuleText().
  Put(text, std::string(VuskMemSize(*text), 'x'));
  return true;
}

// Hands back a buffer of its own in place of the portal's.
TEST_EXPORT bool ReplaceBuffer(std::intptr_t app, char** text) {
  // The old text must be recorded before its buffer is freed. Afterwards the caller may use only
  // the pointer it finds in *text.
  TextExport("ReplaceBuffer", app, text);
  VuskFreeMem(*text);
  *text = VuskGetMem(64);
  Put(text, "replaced");
  return true;
}

TEST_EXPORT bool ShowView(std::intptr_t app, std::uint64_t parent, char** params) {
  Record("ShowView|" + std::to_string(app) + "|" + std::to_string(parent) + "|" + In(params) + "|" + Cap(params));
  return true;
}

TEST_EXPORT bool ShowWeb(std::intptr_t app, char** url, char** webArg, char** params) {
  // The line has its own order: the text of params, then the capacities of url, webArg and params.
  // There is no parent window to log.
  Record("ShowWeb|" + std::to_string(app) + "|" + In(params) + "|" + Cap(url) + "|" + Cap(webArg) + "|" + Cap(params));
  Put(url, "http://127.0.0.1/view");
  Put(webArg, "arg=1");
  return true;
}

TEST_EXPORT bool FuncWin(std::intptr_t app, std::uint64_t parent, char** params) {
  Record("FuncWin|" + std::to_string(app) + "|" + std::to_string(parent) + "|" + In(params) + "|" + Cap(params));
  // The argument is built before the buffer is written, so the old text is kept in front: "a=1"
  // becomes "a=1;answer=42".
  Put(params, In(params) + ";answer=42");
  return true;
}

// Answers "answer=<13 x>" (20 bytes) in a buffer of its own, whatever the size it got.
TEST_EXPORT bool FuncWinLong(std::intptr_t app, std::uint64_t parent, char** params) {
  Record("FuncWinLong|" + std::to_string(app) + "|" + std::to_string(parent) + "|" + In(params) + "|" + Cap(params));
  *params = VuskGetMem(21);
  // 7 characters for "answer=" and 13 for the filler make 20, which fills the 21 bytes together
  // with the zero byte.
  Put(params, "answer=" + std::string(13, 'x'));
  return true;
}

// Refuses with a message, like InitFails, but its log line carries no capacity.
TEST_EXPORT bool FuncWinFails(std::intptr_t app, std::uint64_t parent, char** params) {
  Record("FuncWinFails|" + std::to_string(app) + "|" + std::to_string(parent) + "|" + In(params));
  Put(params, "ResultMsgStr=declined;");
  return false;
}

// Throws at once and records nothing, unlike InitThrows.
TEST_EXPORT bool FuncWinThrows(std::intptr_t, std::uint64_t, char**) { throw std::runtime_error("function broke"); }

TEST_EXPORT bool FuncWeb(std::intptr_t app, char** url, char** webArg, char** params) {
  // The text of url is logged as it arrived, so this must come before the Put() calls. The
  // capacity of params is left out.
  Record("FuncWeb|" + std::to_string(app) + "|" + In(url) + "|" + In(params) + "|" + Cap(url) + "|" + Cap(webArg));
  Put(url, "http://127.0.0.1/func");
  Put(webArg, "w=2");
  return true;
}
