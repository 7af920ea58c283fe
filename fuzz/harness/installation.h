#pragma once
// A private, empty installation folder for targets whose readers log or look up files of
// the installation: made once per process, removed at exit, with the message table of the
// source tree loaded.
#include <string>

namespace fuzz {

// The folder (ends in "/"); the first call makes it the installation folder.
const std::string& Installation();
// Writes bytes to a file of the installation (path relative to it) and answers its path.
std::string WriteInstallationFile(const std::string& relative, const std::string& bytes);

// A number the ini layer keeps as a key and inside a section name as it is: 1 to 40 digits
// and capital letters.
inline bool PlainIniNumber(const std::string& s) {
  if (s.empty() || s.size() > 40) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

}  // namespace fuzz
