// The other process of the process-helper tests. Commands:
//   sleep <args...>        wait for the end of input
//   killself <code>        set the exit code, then end itself through WaitForKillProcess
//   terminateself <code>   end itself through TerminateProcess with the code
//   idle <args...>         wait until the parent ends, at most 60 s
//   exit <code>            end with the code
//   argv <file> <args...>  write the working folder and then each further argument on a line
//                          of its own to the file
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "browser/processhelpers.h"
#include "win/process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string cmd = argv[1];
  if (cmd == "sleep") {
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  if (cmd == "idle") {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int i = 0; i < 60 && getppid() != 1; ++i) sleep(1);
    return 0;
  }
  if (cmd == "exit" && argc == 3) return std::atoi(argv[2]);
  if (cmd == "argv" && argc >= 3) {
    std::ofstream out(argv[2]);
    char cwd[4096] = {};
    out << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
    return 0;
  }
  if (cmd == "killself" && argc == 3) {
    win::SetExitCode(std::atoi(argv[2]));
    std::cout << "ending";  // no line end: written out before the process ends
    corvell::WaitForKillProcess(win::GetCurrentProcessId(), 5000);
    return 99;
  }
  if (cmd == "terminateself" && argc == 3) {
    win::TerminateProcess(win::GetCurrentProcessId(), static_cast<win::UINT>(std::atoi(argv[2])));
    return 99;
  }
  return 2;
}
