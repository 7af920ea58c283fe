#pragma once
// The program's command line and its readers. Every argument after the program path is a
// parameter string such as "FrameCode=A01;CHKAPPRUN=1".
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// Sets the command line; args[0] is the program path. main() calls it first, before any
// other thread starts; afterwards the arguments are only read.
void SetCommandLine(std::vector<std::string> args);
const std::vector<std::string>& CommandLineArgs();
// The arguments joined by blanks; an argument that is empty or holds a blank, tab or double
// quote stands in double quotes, with its inner quotes written as \".
std::string FullCommandLine();
// The same joining for any list of arguments.
std::string JoinCommandLine(const std::vector<std::string>& args);

// The value of key from the first argument after the program path that yields a non-empty
// one (brantle::GetFuncParamsValue: key case ignored, the value keeps further "="), or "".
std::string GetCmdLineParam(std::string_view key);

// Stores every name=value item of the arguments after the program path, followed by `extra`,
// in the main-frame data bag under "DLCS_" + name (name as written, value not unescaped).
// Items without "=" are not stored.
void LoadCmdParamsToDataVO(std::string_view extra);

}  // namespace corvell
