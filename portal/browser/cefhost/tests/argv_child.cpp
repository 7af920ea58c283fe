// A stand-in browser program for the start tests: after a short pause it writes its working
// folder and then each argument on a line of its own to the file named by CEFHOST_ARGV_FILE
// (written beside it and renamed, so a reader never sees half of it).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const char* file = std::getenv("CEFHOST_ARGV_FILE");
  if (!file) return 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string part = std::string(file) + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    char cwd[4096] = {};
    out << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  return std::rename(part.c_str(), file) == 0 ? 0 : 3;
}
