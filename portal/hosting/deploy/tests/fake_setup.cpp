// A stand-in installer for the deployment tests. What it does comes from
// CORVELL_FAKE_SETUP ("per50": writes "Per=50" into the progress block and exits 0;
// "nothing": writes nothing and exits 0 after a while; "exit3": exits 3). It records its
// arguments and working folder in CORVELL_FAKE_SETUP_RECORD when that is set.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "deploy/sharemem.h"

int main(int argc, char** argv) {
  const char* mode = std::getenv("CORVELL_FAKE_SETUP");
  const std::string m = mode ? mode : "";
  if (const char* record = std::getenv("CORVELL_FAKE_SETUP_RECORD")) {
    std::ofstream out(record);
    char cwd[4096] = {0};
    if (::getcwd(cwd, sizeof cwd)) out << "cwd=" << cwd << '\n';
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  if (m == "exit3") return 3;
  if (m == "per50" && argc > 1) {
    corvell::TShareMemoryFile block(corvell::InstallerBlockName(argv[1]), corvell::kShareMemWrite, corvell::kInstallerBlockSize);
    block.WriteText("Per=50");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return 0;
}
