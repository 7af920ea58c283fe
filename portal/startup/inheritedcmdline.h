#pragma once
// The command line a restarted portal inherits from this one.
#include <functional>
#include <string>

#include "win/values.h"

namespace corvell {

// Every argument after the program path, each after a blank (quoted as the command line
// joins them). An argument's "Token" value is refreshed: deciphered with the login token's
// key, its "Time" set to now (the local clock read as UTC+8, in seconds since 1970), and
// enciphered again. Without "CZY_DM" the current login is appended (" CZY_DM=...;PWD=
// <stored enciphered password>;PwdCrypted=1"). The result is trimmed.
std::string BuildInheritedCmdLine();
// The clock BuildInheritedCmdLine reads (nullptr: win::Now()).
void SetInheritedCmdLineClock(std::function<win::TDateTime()> clock);

}  // namespace corvell
