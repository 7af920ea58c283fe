#pragma once
// The fixture's control of the fake libraries: the folder named by STARTUP_FAKE_DIR holds
// "control.txt" ("key=value" lines that set the fakes' answers) and "calls.txt", where each
// fake appends one line per call.
#include <cstdlib>
#include <fstream>
#include <string>

namespace fake {

inline std::string Dir() {
  const char* d = std::getenv("STARTUP_FAKE_DIR");
  return d ? std::string(d) + "/" : std::string("./");
}

// The value of `key` in control.txt ("" when absent).
inline std::string Control(const std::string& key) {
  std::ifstream in(Dir() + "control.txt");
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size()) return line.substr(eq + 1);
  }
  return {};
}

inline void Record(const std::string& line) {
  std::ofstream(Dir() + "calls.txt", std::ios::app) << line << "\n";
}

}  // namespace fake
