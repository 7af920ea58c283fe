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

}  // namespace fuzz
