#pragma once
// The separate browser program "Wickhost", started when a page has no owner control.
#include <string>

namespace corvell::cefhost {

// The program: GetCommonBrowserDir() + "Wickhost", or when that file is missing the program
// folder's "CefLib/Wickhost".
std::string BrowserProgramFile();

// Starts the program with the arguments "IE" or "CEF", the URL (bytes outside RFC 3986's
// sets percent-encoded) and Params, without a shell. With `WaitProcess` "1" in Params it
// waits for the program's end (a failure's text goes to the debugger output); otherwise it
// starts the program in its own folder and returns. Answers whether the program started.
bool StartBrowserProgram(bool useIe, const std::string& url, const std::string& params);

}  // namespace corvell::cefhost
