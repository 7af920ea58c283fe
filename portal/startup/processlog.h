#pragma once
// The per-process debug log. It is on for the whole run when the command line holds the
// argument "-DEBUG" or "/DEBUG" (any case, the whole argument). The file lies next to the
// program: "<program folder>/<program file name>_<process id>.log"; each line is
// "[yyyy-mm-dd hh:nn:ss.zzz]  message" ended by CR LF. Every error is swallowed. Safe to
// call from any thread.
#include <string_view>

namespace corvell {

// Remembers the calling (main) thread and reads CommandLineArgs(); with the switch on,
// writes the first line. main() calls it right after SetCommandLine; EndProcessLog is
// registered to run at exit.
void StartProcessLog();
// One line, when the log is on and the message is not empty; the file opens on first use.
void WriteProcessLog(std::string_view message);
// Writes the closing line of "=" signs and closes the file; later calls and later messages
// are ignored. main() calls it last; it also runs at exit.
void EndProcessLog();

}  // namespace corvell
