/*
 * Finds the browser program's file and launches it with a ready argument list, either waiting for
 * its end or returning at once, as the parameters ask. The same parameter string is also passed on
 * to the program.
 */
#include "browser/cefhost/browserprogram.h"

#include "brantle/paramstr.h"
#include "browser/cefhost/cefrecords.h"
#include "browser/processhelpers.h"
#include "browser/webshow.h"
#include "win/debugout.h"
#include "win/paths.h"
#include "win/process.h"

namespace corvell::cefhost {

std::string BrowserProgramFile() {
  const std::string common = GetCommonBrowserDir() + "Wickhost";
  if (win::FileExists(common)) return common;
  return win::InstallDir() + "CefLib/Wickhost";
}

bool StartBrowserProgram(bool useIe, const std::string& url, const std::string& params) {
  const std::string program = BrowserProgramFile();
  const std::vector<std::string> arguments = BrowserProgramArguments(useIe, url, params);
  if (brantle::ReadParamValue(params, "WaitProcess") == "1") {
    std::string errorText;
    // Only -1 counts as a failed start; a finished program's other exit codes still answer true.
    const int code = WinExecAndWait32(program, arguments, errorText, 1);
    if (code == -1) win::OutputDebugString(errorText);
    return code != -1;
  }
  const std::size_t slash = program.rfind('/');
  // A path without a slash leaves the folder empty.
  const std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash);
  return win::CreateProcess(program, arguments, folder) != 0;
}

}  // namespace corvell::cefhost
