// The helper program of the shutdown tests, copied under the names the main window looks
// for. It links nothing but the C library, so a copy runs from any folder.
//   Merrowby <params>        writes the parameter text and its working folder to the file
//                            named by SHUTDOWN_CHILD_OUT, then ends
//   <any> idle <texts...>    waits (ends with its parent, at the latest after 60 s)
//   <any> fork <file> <texts...>
//                            starts a copy of itself that is not a child of the caller's
//                            process, writes the copy's id to the file and waits like idle;
//                            the copy waits at most 60 s
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void IdleFor(int seconds, bool withParent) {
  if (withParent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(0);
  }
  for (int i = 0; i < seconds; ++i) sleep(1);
  _exit(0);
}

bool WriteFileAtomic(const std::string& file, const std::string& text) {
  const std::string tmp = file + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) return false;
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (BaseName(argv[0]) == "Merrowby") {
    const char* out = std::getenv("SHUTDOWN_CHILD_OUT");
    char cwd[4096] = {};
    if (!out || !getcwd(cwd, sizeof cwd)) return 3;
    return WriteFileAtomic(out, std::string(argv[1]) + "\n" + cwd + "\n") ? 0 : 4;
  }
  const std::string mode = argv[1];
  if (mode == "idle") IdleFor(60, true);
  if (mode == "fork" && argc >= 3) {
    const pid_t copy = fork();
    if (copy < 0) return 5;
    if (copy == 0) IdleFor(60, false);
    if (!WriteFileAtomic(argv[2], std::to_string(copy))) {
      kill(copy, SIGKILL);
      return 6;
    }
    IdleFor(60, true);
  }
  return 2;
}
