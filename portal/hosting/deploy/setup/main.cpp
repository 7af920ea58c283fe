// CorvellSetup: places an installation package under a folder, without a window.
//   CorvellSetup "<package>" [/Log="<file>"] [/FromWLX] [/VERYSILENT] /DIR="<folder>"
// Switches in any case; quotes around a value are dropped. After each entry it writes
// "Per=<n>" into the progress block named after the package. Exit codes: 0 every entry in
// place, 1 bad arguments, 2 an unreadable or refused package, 3 a write failure. Nothing in
// the package is run.
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "deploy/setupargs.h"
#include "deploy/package.h"
#include "deploy/sharemem.h"

int main(int argc, char** argv) {
  using namespace corvell;
  std::vector<std::string> args(argv + 1, argv + argc);
  TSetupArguments parsed;
  std::string error;
  const bool argsOk = ParseSetupArguments(args, parsed, error);
  std::ofstream log;
  if (!parsed.logFile.empty()) log.open(parsed.logFile, std::ios::app);
  auto say = [&](const std::string& line) {
    if (log.is_open()) log << line << '\n' << std::flush;
  };
  if (!argsOk) {
    say("bad arguments: " + error);
    return kSetupBadArguments;
  }
  say("package [" + parsed.package + "] into [" + parsed.folder + "]");
  std::unique_ptr<TShareMemoryFile> block;
  try {
    block = std::make_unique<TShareMemoryFile>(InstallerBlockName(parsed.package), kShareMemWrite,
                                               kInstallerBlockSize);
  } catch (const std::exception& e) {
    say(std::string("no progress block: ") + e.what());
  }
  TPackage package;
  if (!package.Open(parsed.package)) {
    say("refused: " + package.Error());
    return kSetupBadPackage;
  }
  const std::uint64_t total = package.TotalBytes();
  auto report = [&](std::uint64_t done) {
    if (!block) return;
    const std::uint64_t per = total == 0 ? 100 : done * 100 / total;
    block->WriteText("Per=" + std::to_string(per));
  };
  const int result = package.Extract(parsed.folder, report);
  if (result != kSetupOk) {
    say("failed: " + package.Error());
    return result;
  }
  report(total);
  say("done: " + std::to_string(package.Entries().size()) + " entries");
  return kSetupOk;
}
