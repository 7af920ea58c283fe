/*
 * Turns the installer's arguments into a TSetupArguments in one pass, then checks that both a
 * package and a folder were given. Parsing stops at the first bad argument, leaving what was read
 * so far in out; main relies on this to log the error when /LOG came earlier.
 */
#include "deploy/setupargs.h"

#include <strings.h>

namespace corvell {
namespace {

std::string Unquote(std::string value) {
  // Drops one surrounding pair only; a lone quote is too short to be a pair and stays.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

bool StartsWithNoCase(const std::string& text, const char* prefix, std::size_t n) {
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

bool ParseSetupArguments(const std::vector<std::string>& args, TSetupArguments& out, std::string& error) {
  out = {};
  bool havePackage = false, haveFolder = false;
  // The package comes first (an absolute path begins with "/" too); switches follow.
  if (!args.empty()) {
    out.package = Unquote(args[0]);
    havePackage = true;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg.front() == '/') {
      // For /dir="/opt/x" the text after the fifth character is "/opt/x" in quotes, which Unquote
      // strips. A repeated switch overwrites the earlier value.
      if (StartsWithNoCase(arg, "/DIR=", 5)) {
        out.folder = Unquote(arg.substr(5));
        haveFolder = true;
      } else if (StartsWithNoCase(arg, "/LOG=", 5)) {
        out.logFile = Unquote(arg.substr(5));
      } else if (strcasecmp(arg.c_str(), "/FromWLX") == 0) {
        out.fromWlx = true;
      } else if (strcasecmp(arg.c_str(), "/VERYSILENT") == 0) {
        out.verySilent = true;
      } else {
        error = "unknown switch [" + arg + "]";
        return false;
      }
    } else {
      error = "a second package [" + arg + "]";
      return false;
    }
  }
  if (!havePackage || out.package.empty()) {
    error = "no package";
    return false;
  }
  if (!haveFolder || out.folder.empty()) {
    error = "no /DIR";
    return false;
  }
  return true;
}

}  // namespace corvell
