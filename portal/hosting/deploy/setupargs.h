#pragma once
// The installer's command line: "<package>" [/Log="<file>"] [/FromWLX] [/VERYSILENT]
// /DIR="<folder>", switches in any case, quotes around a value dropped.
#include <string>
#include <vector>

namespace corvell {

struct TSetupArguments {
  std::string package;
  std::string folder;
  std::string logFile;
  bool fromWlx = false;
  bool verySilent = false;
};

// The package is the first argument, the switches follow. False with a reason for a
// missing package or folder, an unknown switch or a second package.
bool ParseSetupArguments(const std::vector<std::string>& args, TSetupArguments& out, std::string& error);

}  // namespace corvell
