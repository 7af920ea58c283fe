/*
 * Rebuilds the argument text for a restarted portal from this process's own arguments.
 * BuildInheritedCmdLine passes each argument after the program path through RefreshToken, joins
 * the results and adds the current login when no operator code is among them. Clock holds the
 * replaceable time source that RefreshToken reads.
 */
#include "startup/inheritedcmdline.h"

#include <cmath>

#include "brantle/aes.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "startup/cmdline.h"
#include "startup/paramstr.h"
#include "startup/sharemem.h"
#include "win/text.h"

namespace corvell {
namespace {

std::function<win::TDateTime()>& Clock() {
  static std::function<win::TDateTime()> clock;
  return clock;
}

// The argument with its "Token" value refreshed (unchanged when there is none or it
// cannot be deciphered).
std::string RefreshToken(const std::string& arg) {
  const std::string token = brantle::GetFuncParamsValue(arg, "Token");
  if (token.empty()) return arg;
  try {
    const std::string key = brantle::TokenKey();
    std::string plain = brantle::Aes::DecryptString(token, key, 0, 0);
    const win::TDateTime now = Clock() ? Clock()() : win::Now();
    // Takes eight hours off the local clock, which ParseLoginToken adds back: 08:00 on 2 January
    // 1970 gives 115200 - 28800 = 86400.
    const long long seconds = std::llround((now - win::UnixDateDelta) * 86400.0 - 28800.0);
    plain = SetParamValue(plain, "Time", std::to_string(seconds));
    const std::string fresh = brantle::Aes::EncryptString(plain, key, 0, 0);
    // Only the cipher text is swapped, so the rest of the argument keeps its bytes; a value not
    // found verbatim leaves the argument unchanged.
    const std::size_t at = arg.find(token);
    if (at == std::string::npos) return arg;
    return arg.substr(0, at) + fresh + arg.substr(at + token.size());
  } catch (...) {
    brantle::WriteLog("BuildInheritedCmdLine: the Token could not be refreshed");
    return arg;
  }
}

}  // namespace

void SetInheritedCmdLineClock(std::function<win::TDateTime()> clock) { Clock() = std::move(clock); }

std::string BuildInheritedCmdLine() {
  const std::vector<std::string>& args = CommandLineArgs();
  std::string text;
  for (std::size_t i = 1; i < args.size(); ++i) text += " " + JoinCommandLine({RefreshToken(args[i])});
  if (text.find("CZY_DM") == std::string::npos) {
    const TCurLoginRecord login = GetCurLoginRecord();
    text += " CZY_DM=" + login.user + ";PWD=" + login.password + ";PwdCrypted=1";
  }
  return std::string(win::Trim(text));
}

}  // namespace corvell
