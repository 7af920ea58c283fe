// The command line: the arguments (cut at NUL bytes; the program path first) joined and
// split again, the parameter lookup, the "DLCS_" copies into the main-frame data bag, and
// the immediate-exit and plug-in tests on the joined line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "brantle/datavo.h"
#include "brantle/frame.h"
#include "browser/processhelpers.h"
#include "split.h"
#include "startup/cmdline.h"
#include "startup/mainblock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = fuzz::SplitInput(data, size, 17);
  while (args.size() > 1 && args.back().empty()) args.pop_back();
  args.insert(args.begin(), "/opt/Corvell/Corvell");
  std::string extra = args.back();

  const std::string line = corvell::JoinCommandLine(args);
  const std::vector<std::string> split = corvell::SplitCommandLine(line);
  FUZZ_CHECK(split == args);
  (void)corvell::CmdLineToParamStr(line);

  corvell::SetCommandLine(args);
  FUZZ_CHECK(corvell::FullCommandLine() == line);
  (void)corvell::GetCmdLineParam("FrameCode");
  (void)corvell::GetCmdLineParam(args.size() > 1 ? args[1] : std::string());
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  bag.clear();
  corvell::LoadCmdParamsToDataVO(extra);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::size_t eq = a.find('=');
    if (eq != std::string::npos && a.find(';') == std::string::npos)
      (void)bag.getStringParameter("DLCS_" + a.substr(0, eq));
  }
  bag.clear();

  const bool exitNow = corvell::IsImmediateExit(line);
  (void)exitNow;
  (void)corvell::IsPluginMode(line, corvell::GetCmdLineParam("FrameCode"));
  return 0;
}
