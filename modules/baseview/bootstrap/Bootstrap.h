#pragma once
// The declaration client's way from start to a logged-in operator with a current company:
// the notices refreshed in the background, the local login, the initialisation data, then
// the company (the only one, the one named at start, one chosen in the manager, or a new
// one registered). The export BootstrapProc writes the outcome into the caller's text.
#include <string>
#include <string_view>

namespace ashlow {

class TBootstrapAction {
 public:
  static TBootstrapAction& Instance();
  // True only when the login step and the company step both succeed.
  bool Run();
  bool LoginStep();
  void DownloadInitData();
  bool CompanyStep();
};

// The caller's text with the outcome: "ExecuteRet" "True" or "False", and for a failed run
// "returncode" "1" (existing keys replaced where they stand).
std::string BootstrapResultText(std::string_view callerText, bool result);
// BootstrapProc's work on the caller's buffer (a portal buffer of VuskGetMem): runs the
// sequence, catching and logging whatever it throws, and writes the result text back only
// when it fits the buffer whole (else the buffer stays and the case is logged). Never throws.
void RunBootstrap(char** text) noexcept;

}  // namespace ashlow
