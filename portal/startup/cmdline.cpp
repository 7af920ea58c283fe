/*
 * Keeps the program's arguments in one function-local static, which SetCommandLine replaces whole
 * and the readers share without a lock. From that list come the quoted command line, single
 * parameter lookups and the DLCS_ entries of the main-frame data bag; the last two start at index
 * 1 to pass over the program path.
 */
#include "startup/cmdline.h"

#include "brantle/frame.h"
#include "brantle/params.h"
#include "win/text.h"

namespace corvell {
namespace {

std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}

std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  // A backslash right before the closing quote would read as an escaped quote, so the
  // quote closes before a final run of backslashes.
  const size_t last = arg.find_last_not_of('\\');
  // An empty argument has no last character to find, so body is 0 and the result is a bare pair of
  // quotes.
  const size_t body = last == std::string::npos ? 0 : last + 1;
  std::string out = "\"";
  for (size_t i = 0; i < body; ++i) {
    if (arg[i] == '"') out += '\\';
    out += arg[i];
  }
  out += '"';
  out.append(arg, body, std::string::npos);
  return out;
}

}  // namespace

void SetCommandLine(std::vector<std::string> args) { Args() = std::move(args); }

const std::vector<std::string>& CommandLineArgs() { return Args(); }

std::string FullCommandLine() { return JoinCommandLine(Args()); }

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += QuoteArgument(args[i]);
  }
  return line;
}

std::string GetCmdLineParam(std::string_view key) {
  const auto& args = Args();
  for (size_t i = 1; i < args.size(); ++i) {
    std::string value = brantle::GetFuncParamsValue(args[i], key);
    if (!value.empty()) return value;
  }
  return {};
}

void LoadCmdParamsToDataVO(std::string_view extra) {
  const auto& args = Args();
  std::string s;
  // Each argument gets its own semicolon, so "A=1;B=2" and "C=3" become "A=1;B=2;C=3;" and extra
  // can follow directly.
  for (size_t i = 1; i < args.size(); ++i) s += args[i] + ";";
  s = win::Trim(s);
  s.append(extra);

  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  size_t start = 0;
  while (start <= s.size()) {
    size_t semi = s.find(';', start);
    std::string_view piece = std::string_view(s).substr(
        start, semi == std::string::npos ? std::string::npos : semi - start);
    // Only the first "=" splits: "K=a=b" stores "a=b" under "DLCS_K".
    size_t eq = piece.find('=');
    if (!piece.empty() && eq != std::string_view::npos)
      bag.setStringParameter("DLCS_" + std::string(piece.substr(0, eq)), piece.substr(eq + 1));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

}  // namespace corvell
