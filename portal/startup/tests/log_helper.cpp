// Starts the process log with the program's own arguments and writes one message. With the
// argument "keep-open" it leaves the closing line to the exit handler.
#include <string>
#include <vector>

#include "startup/cmdline.h"
#include "startup/processlog.h"

int main(int argc, char** argv) {
  corvell::SetCommandLine(std::vector<std::string>(argv, argv + argc));
  corvell::StartProcessLog();
  corvell::WriteProcessLog("helper running");
  bool keepOpen = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "keep-open") keepOpen = true;
  if (!keepOpen) corvell::EndProcessLog();
  corvell::WriteProcessLog("after the end");
  return 0;
}
